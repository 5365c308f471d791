// The default intensity has no routines of its own; its scenario-factor kind,
// the code R's fused_factor() method writes, and its factory.
QUORRIN_FACTOR(8, make_credit)
