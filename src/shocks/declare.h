// The routines of the shocks: names, .Call arguments with the kind each converts to.
QUORRIN_ORIGINAL(1, rnormQVRcpp, "n:int steps:int")
QUORRIN_ORIGINAL(9, TAGcorecpp, "x:vector lower:vector upper:vector nx:int nout:int")
QUORRIN_ROUTINE(rnormcorrelated, "n:int steps:int factor:matrix")
QUORRIN_ROUTINE(streamShocks, "seed:double steps:int threads:int scenarios:vector")
QUORRIN_ROUTINE(streamCorrelated, "seed:double steps:int threads:int factor:matrix scenarios:vector")
