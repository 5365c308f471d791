// The routines of Cox-Ingersoll-Ross: names, .Call arguments with the kind each converts to.
QUORRIN_ORIGINAL(4, rCIRQVRcpp, "n:int horizon:int delta:double x0:double theta:vector eps:matrix")
QUORRIN_ORIGINAL(5, rCIRQVRcppexact, "n:int horizon:int delta:double x0:double theta:vector eps:matrix")
QUORRIN_ROUTINE(rCIRtruncatedeuler, "n:int horizon:int delta:double x0:double theta:vector eps:matrix")
QUORRIN_ROUTINE(rCIRqe, "n:int horizon:int delta:double x0:double theta:vector eps:matrix")
QUORRIN_ROUTINE(streamCIR, "seed:double steps:int delta:double method:int threads:int x0:vector params:vector scenarios:vector")
// Its scenario-factor kind: the code R's fused_factor() method writes, and its factory.
QUORRIN_FACTOR(2, make_cir)
