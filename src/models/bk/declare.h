// The routines of Black-Karasinski: names, .Call arguments with the kind each converts to.
QUORRIN_ROUTINE(rBK, "n:int horizon:int delta:double r0:double method:int theta:vector eps:matrix")
QUORRIN_ROUTINE(streamBK, "seed:double steps:int delta:double method:int threads:int r0:vector theta:vector scenarios:vector")
// Its scenario-factor kind: a short rate, the trapezoid of r as its step integral.
QUORRIN_FACTOR(6, make_bk)
