// The routines of G2++: names, .Call arguments with the kind each converts to.
QUORRIN_ROUTINE(streamG2, "seed:double steps:int delta:double output:int threads:int params:vector start:vector phi:vector deflator:vector scenarios:vector")
QUORRIN_ROUTINE(streamG2Outputs, "seed:double steps:int delta:double factors:int deflated:int threads:int params:vector start:vector phi:vector deflator:vector scenarios:vector")
// Its scenario-factor kind: the code R's fused_factor() method writes, and its factory.
QUORRIN_FACTOR(4, make_g2)
