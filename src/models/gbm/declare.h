// The routines of geometric Brownian motion: names, .Call arguments with the kind each converts to.
QUORRIN_ORIGINAL(6, rGBMQVRcpp, "n:int horizon:int delta:double S0:double mu:matrix sigma:matrix eps:matrix")
QUORRIN_ORIGINAL(7, rGBMjumpsnormQVRcpp, "n:int horizon:int delta:double S0:double mu:matrix sigma:matrix lambda:double mu_jump:double sigma_jump:double eps:matrix")
QUORRIN_ORIGINAL(8, rGBMjumpskouQVRcpp, "n:int horizon:int delta:double S0:double mu:matrix sigma:matrix lambda:double eta_up:double eta_down:double p_up:double eps:matrix")
QUORRIN_ROUTINE(rGBMstepparams, "n:int horizon:int delta:double S0:vector mu:vector sigma:vector eps:matrix")
QUORRIN_ROUTINE(rGBMjumpsnormstepparams, "n:int horizon:int delta:double S0:vector mu:vector sigma:vector lambda:double mu_jump:double sigma_jump:double eps:matrix")
QUORRIN_ROUTINE(rGBMjumpskoustepparams, "n:int horizon:int delta:double S0:vector mu:vector sigma:vector lambda:double eta_up:double eta_down:double p_up:double eps:matrix")
QUORRIN_ROUTINE(streamGBM, "seed:double steps:int delta:double threads:int S0:vector mu:vector sigma:vector jumps:vector scenarios:vector")
// Its scenario-factor kind: the code R's fused_factor() method writes, and its factory.
QUORRIN_FACTOR(3, make_gbm)
