// The routines of Ornstein-Uhlenbeck: names, .Call arguments with the kind each converts to.
QUORRIN_ORIGINAL(2, rOUQVRcpp, "n:int horizon:int delta:double x0:double theta:vector eps:matrix")
QUORRIN_ORIGINAL(3, rOUQVRcppexact, "n:int horizon:int delta:double x0:double theta:vector eps:matrix")
QUORRIN_ROUTINE(streamOU, "seed:double steps:int delta:double method:int threads:int x0:vector theta:vector scenarios:vector")
QUORRIN_ROUTINE(streamOUShifted, "seed:double steps:int delta:double method:int threads:int x0:vector theta:vector shift:vector scenarios:vector")
// Its scenario-factor kind: the code R's fused_factor() method writes, and its factory.
QUORRIN_FACTOR(1, make_ou)
