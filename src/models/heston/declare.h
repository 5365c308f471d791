// The routines of Heston and Bates: names, .Call arguments with the kind each converts to.
QUORRIN_ROUTINE(rHestonQE, "steps:int delta:double S0:vector v0:vector params:vector mu:vector eps_v:matrix eps_z:matrix jumps:matrix")
QUORRIN_ROUTINE(streamHeston, "seed:double steps:int delta:double threads:int S0:vector v0:vector params:vector mu:vector jumps:vector scenarios:vector")
// Its scenario-factor kind: the code R's fused_factor() method writes, and its factory.
QUORRIN_FACTOR(5, make_heston)
