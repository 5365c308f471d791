/*
 * Fills one matrix per factor with independent normals, then overwrites them in place with their
 * weighted sums. All draws must be finished before the mixing begins, since a factor reads the raw
 * draws of those before it.
 */
#include "shocks/correlated.h"

#include <vector>

#include "host/alloc.h"
#include "host/interrupt.h"
#include "host/rng.h"
#include "shocks/normal_fill.h"

namespace quorrin {

Rcpp::List rnormcorrelated(int n, int steps, Rcpp::NumericMatrix L) {
    const int k = L.nrow();
    if (L.ncol() != k) {
        throw Rcpp::not_compatible("The factor must be a square matrix: [rows=%i; columns=%i].",
                                   k, L.ncol());
    }
    // Widened before multiplying: 50000 steps by 50000 scenarios is 2.5e9, beyond an int.
    const R_xlen_t count = static_cast<R_xlen_t>(steps) * n;
    Rcpp::List factors(Rcpp::unwindProtect([&]() -> SEXP { return Rf_allocVector(VECSXP, k); }));
    std::vector<double*> values(static_cast<size_t>(k));
    for (int f = 0; f < k; ++f) {
        Rcpp::NumericMatrix m = new_matrix(steps, n, Fill::none);
        // The list keeps the matrix alive after m goes, so the raw pointer stays valid.
        factors[f] = m;
        values[f] = m.begin();
    }
    {
        RngScope scope;
        for (int f = 0; f < k; ++f) fill_standard_normals(values[f], count);
    }
    const double* l = L.begin();
    const R_xlen_t rows = k;
    const R_xlen_t block = 65536;
    InterruptPoll poll;
    for (int f = k - 1; f >= 0; --f) {
        double* out = values[f];
        for (R_xlen_t start = 0; start < count; start += block) {
            const R_xlen_t end = count - start < block ? count : start + block;
            for (R_xlen_t e = start; e < end; ++e) {
                // Column-major L: with k = 3, f = 2 reads l[2], l[5], l[8]. The last term reads
                // out[e] itself, so the sum stays in c until complete.
                double c = l[f] * values[0][e];
                for (int g = 1; g <= f; ++g) c = c + l[f + rows * g] * values[g][e];
                out[e] = c;
            }
            poll.count((end - start) * (f + 1));
        }
    }
    return factors;
}

}  // namespace quorrin
