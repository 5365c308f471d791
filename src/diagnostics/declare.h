// The test hooks of the math and the streams: names, .Call arguments with the kind each converts to.
QUORRIN_ROUTINE(vectorMath, "x:vector width:int fn:int")
QUORRIN_ROUTINE(streamNormals, "seed:double count:int algorithm:int scenarios:vector")
QUORRIN_ROUTINE(streamNormalSummary, "seed:double count:int algorithm:int thresholds:vector scenarios:vector")
QUORRIN_ROUTINE(vectorWidth, "width:int")
QUORRIN_ROUTINE(streamVariates, "seed:double count:int law:int a:double b:double")
