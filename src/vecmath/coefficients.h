// The coefficients of expm1 and erfc, fdlibm's (see log1p_expm1_erfc.cpp),
// shared by their scalar and vector forms.
#ifndef QUORRIN_VECMATH_COEFFICIENTS_H
#define QUORRIN_VECMATH_COEFFICIENTS_H

namespace quorrin {
namespace vecmath {

namespace expm1_coefficients {
// About 709.78, the log of the largest finite double: past it, e^x - 1 overflows.
constexpr double o_threshold = 0x1.62e42fefa39efp+9;
// The same value as constants::inv_ln2 in exp.h; importing both namespaces with using-directives
// makes the unqualified name ambiguous.
constexpr double inv_ln2 = 0x1.71547652b82fep+0;
// Q1 to Q5 multiply successive powers of r^2 / 2, not of r^2: Q1 is close to -1/30, so its term is
// about -r^2 / 60.
constexpr double Q1 = -0x1.11111111110f4p-5;
constexpr double Q2 = 0x1.a01a019fe5585p-10;
constexpr double Q3 = -0x1.4ce199eaadbb7p-14;
constexpr double Q4 = 0x1.0cfca86e65239p-18;
constexpr double Q5 = -0x1.afdb76e09c32dp-23;
}  // namespace expm1_coefficients

namespace erfc_coefficients {
// Near erf(1) but with only 24 significant bits, so 1 - erx is exact; pa0 supplies the difference:
// 0.845063 - 0.002362 = 0.842701 = erf(1).
constexpr double erx = 0x1.b0ac16p-1;
// For small |x|, erf(x) = x + x P(x^2) / Q(x^2); pp0 is 2 / sqrt(pi) - 1, about 0.128379, the
// slope at 0 less the 1 already in x.
constexpr double pp0 = 0x1.06eba8214db68p-3;
constexpr double pp1 = -0x1.4cd7d691cb913p-2;
constexpr double pp2 = -0x1.d2a51dbd7194fp-6;
constexpr double pp3 = -0x1.7a291236668e4p-8;
constexpr double pp4 = -0x1.8ead6120016acp-16;
// The denominators (qq, qa, sa, sb) start at index 1 because their constant term is an implicit 1.
constexpr double qq1 = 0x1.97779cddadc09p-2;
constexpr double qq2 = 0x1.0a54c5536cebap-4;
constexpr double qq3 = 0x1.4d022c4d36b0fp-8;
constexpr double qq4 = 0x1.15dc9221c1a10p-13;
constexpr double qq5 = -0x1.09c4342a26120p-18;
// Powers of |x| - 1, for arguments around 1; tied to the value of erx.
constexpr double pa0 = -0x1.359b8bef77538p-9;
constexpr double pa1 = 0x1.a8d00ad92b34dp-2;
constexpr double pa2 = -0x1.7d240fbb8c3f1p-2;
constexpr double pa3 = 0x1.45fca805120e4p-2;
constexpr double pa4 = -0x1.c63983d3e28ecp-4;
constexpr double pa5 = 0x1.22a36599795ebp-5;
constexpr double pa6 = -0x1.1bf380a96073fp-9;
constexpr double qa1 = 0x1.b3e6618eee323p-4;
constexpr double qa2 = 0x1.14af092eb6f33p-1;
constexpr double qa3 = 0x1.2635cd99fe9a7p-4;
constexpr double qa4 = 0x1.02660e763351fp-3;
constexpr double qa5 = 0x1.bedc26b51dd1cp-7;
constexpr double qa6 = 0x1.88b545735151dp-7;
// For larger x, a ratio in 1 / x^2 that corrects the exponent in erfc(x) = exp(-x^2 - 0.5625 + R /
// S) / x.
constexpr double ra0 = -0x1.43412600d6435p-7;
constexpr double ra1 = -0x1.63416e4ba7360p-1;
constexpr double ra2 = -0x1.51e0441b0e726p+3;
constexpr double ra3 = -0x1.f300ae4cba38dp+5;
constexpr double ra4 = -0x1.44cb184282266p+7;
constexpr double ra5 = -0x1.7135cebccabb2p+7;
constexpr double ra6 = -0x1.4526557e4d2f2p+6;
constexpr double ra7 = -0x1.3a0efc69ac25cp+3;
constexpr double sa1 = 0x1.3a6b9bd707687p+4;
constexpr double sa2 = 0x1.1350c526ae721p+7;
constexpr double sa3 = 0x1.b290dd58a1a71p+8;
constexpr double sa4 = 0x1.42b1921ec2868p+9;
constexpr double sa5 = 0x1.ad02157700314p+8;
constexpr double sa6 = 0x1.b28a3ee48ae2cp+6;
constexpr double sa7 = 0x1.a47ef8e484a93p+2;
constexpr double sa8 = -0x1.eeff2ee749a62p-5;
// The same form farther out. As 1 / x^2 goes to 0 only rb0 remains, and exp(-0.5625 - 0.009865) =
// 0.56419 = 1 / sqrt(pi), the factor of erfc's asymptote.
constexpr double rb0 = -0x1.4341239e86f4ap-7;
constexpr double rb1 = -0x1.993ba70c285dep-1;
constexpr double rb2 = -0x1.1c209555f995ap+4;
constexpr double rb3 = -0x1.4145d43c5ed98p+7;
constexpr double rb4 = -0x1.3ec881375f228p+9;
constexpr double rb5 = -0x1.004616a2e5992p+10;
constexpr double rb6 = -0x1.e384e9bdc383fp+8;
constexpr double sb1 = 0x1.e568b261d5190p+4;
constexpr double sb2 = 0x1.45cae221b9f0ap+8;
constexpr double sb3 = 0x1.802eb189d5118p+10;
constexpr double sb4 = 0x1.8ffb7688c246ap+11;
constexpr double sb5 = 0x1.3f219cedf3be6p+11;
constexpr double sb6 = 0x1.da874e79fe763p+8;
constexpr double sb7 = -0x1.670e242712d62p+4;
}  // namespace erfc_coefficients

}  // namespace vecmath
}  // namespace quorrin

#endif
