// The fused kernel of a scenario model: its name, .Call arguments with the kind each converts to.
QUORRIN_ROUTINE(streamScenario, "seed:double steps:int delta:double threads:int domestic:int antithetic:int factor:matrix factors:vector scenarios:vector")
// The test of every simulated value being finite (the overflow rule of R/overflow.R).
QUORRIN_ROUTINE(allFinite, "x:vector")
