// The packed parts of step_block() (models/heston/lanes.cpp), written once
// over the lane operations of vecmath/lanes_<width>.h, which lanes.cpp
// includes before this file once per width, each in a namespace of its own
// with sqrt() of V (hence no include guard). Each part repeats the
// operations of heston_qe_step() (models/heston/step.h) in its order; a
// quantity a lane's branch does not use is computed for it all the same
// and dropped (a NaN or infinity there traps nothing: R runs with
// floating-point exceptions masked).

namespace body {

QUORRIN_LANES V negate(V a) { return from_bits(bits(a) ^ I(0x8000000000000000ULL)); }

// The moments and both branches of every lane, and its kind: 0 for the
// quadratic branch with its corrected drift, 1 for the exponential branch
// with its corrected drift and e <= 37 (whose erfc, log and log1p the
// vector forms take next), 2 for every other case (m not positive and
// finite, psi NaN, 2 / psi above 1e150, M(v) not existing), which the
// scalar step takes.
QUORRIN_LANES void prepare(Block& b, int n, int r, const LaneConstants& c) {
    for (int j = 0; j < n; j += static_cast<int>(width)) {
        const V v = load(b.v + j);
        const V zv = load(b.zv[r] + j);
        const V m = v * V(c.k) + V(c.t0_b);
        const V s2 = ((v * V(c.vol2)) * V(c.k)) * V(c.b) + V(c.s2_constant);
        const V psi = (s2 / m) / m;
        const V two_over_psi = V(2.0) / psi;
        const V t1 = two_over_psi - V(1.0);
        const V beta2 = t1 + sqrt(two_over_psi) * sqrt(t1);
        const V a = m / (V(1.0) + beta2);
        const V e = sqrt(beta2) + zv;
        const V beta2_drift = t1 + sqrt(two_over_psi * t1);
        const V sa = m / (V(1.0) + beta2_drift);
        const V q = V(1.0) - V(c.two_a) * sa;
        const V one_minus_p = V(2.0) / (psi + V(1.0));
        const V beta = one_minus_p / m;
        const M usable = (m > V(0.0)) & (m <= V(DBL_MAX));
        const M quadratic = usable & (psi <= V(models::qe_psi_critical)) &
                            (two_over_psi <= V(1e150)) & (q > V(0.0));
        const M exponential = usable & (psi > V(models::qe_psi_critical)) &
                              (zv <= V(models::normal_tail_start)) & (V(c.a) < beta);
        store(b.kind + j, select(quadratic, V(0.0), select(exponential, V(1.0), V(2.0))));
        store(b.m + j, m);
        store(b.one_minus_p + j, one_minus_p);
        store(b.v_quadratic + j, a * (e * e));
        store(b.quadratic_log_m + j, ((V(c.a) * beta2_drift) * sa) / q);
        store(b.log_in + j, select(quadratic, q, V(1.0)));
        store(b.log1p_in + j, (V(c.a) * one_minus_p) / (beta - V(c.a)));
        store(b.erfc_in + j, zv * V(M_SQRT1_2));
    }
    leave();
}

// The exponential lanes' 1 - U = erfc(e / sqrt 2) / 2 (erfc_out) and the
// argument of their log, (1 - p) / (1 - U), where 1 - U < 1 - p.
QUORRIN_LANES void after_erfc(Block& b, int n) {
    for (int j = 0; j < n; j += static_cast<int>(width)) {
        const V one_minus_p = load(b.one_minus_p + j);
        const V upper = V(0.5) * load(b.erfc_out + j);
        const M takes_log = (load(b.kind + j) == V(1.0)) & ~(upper >= one_minus_p);
        store(b.log_in + j, select(takes_log, one_minus_p / upper, load(b.log_in + j)));
    }
    leave();
}

// V', the drift and the log price of every lane from its branch's results:
// x and v one step later (the kind 2 lanes' values are dropped).
QUORRIN_LANES void finish(Block& b, int n, int r, const LaneConstants& c, bool with_jumps) {
    for (int j = 0; j < n; j += static_cast<int>(width)) {
        const V v = load(b.v + j);
        const M quadratic = load(b.kind + j) == V(0.0);
        const V one_minus_p = load(b.one_minus_p + j);
        const V log_out = load(b.log_out + j);
        const V v_exponential =
            select(V(0.5) * load(b.erfc_out + j) >= one_minus_p, V(0.0),
                   (load(b.m + j) / one_minus_p) * log_out);
        const V vn = select(quadratic, load(b.v_quadratic + j), v_exponential);
        const V half_k3_v = V(c.half_k3) * v;
        const V drift =
            select(quadratic, negate(load(b.quadratic_log_m + j) - V(0.5) * log_out) - half_k3_v,
                   negate(load(b.log1p_out + j)) - half_k3_v);
        const V drift_mu = load(b.mu_c[r] + j) * V(c.delta);
        const V spread = sqrt(V(c.k3) * v + V(c.k4) * vn);
        V x = (((load(b.x + j) + drift_mu) + drift) + V(c.k2) * vn) + spread * load(b.z[r] + j);
        if (with_jumps) x = x + load(b.jump[r] + j);
        store(b.x + j, x);
        store(b.v + j, vn);
    }
    leave();
}

}  // namespace body

#undef QUORRIN_LANES
