# European call prices from the characteristic function of the log price,
# for any model that has one (Heston and Bates, and Kou's jump diffusion).
#
# With phi(u) = E[exp(i u log S_T)] under the pricing measure and
# k = log K, the Gil-Pelaez inversion of the two exercise probabilities
# gives, as one integral,
#   C = exp(-r T) ((phi(-i) - K) / 2
#       + (1 / pi) int_0^Inf Re[exp(-i u k) (phi(u - i) - K phi(u)) / (i u)] du),
# whose integrand is finite at u = 0 and falls off with |phi|. The
# integral is cut where |phi(u - i)| + K |phi(u)| over u falls below 1e-14
# of the forward and the strike (found by doubling u from 1), and
# integrated by Gauss-Legendre rules of 16 nodes on equal panels, enough
# of them for the oscillation exp(-i u k) of every strike (at least 64, at
# most 20000). The characteristic function is evaluated once per node for
# all strikes.

gauss_legendre_16 <- local({
  rule <- NULL
  function() {
    if (is.null(rule)) {
      # Golub-Welsch: the nodes are the eigenvalues of the Jacobi matrix.
      m <- 16
      b <- seq_len(m - 1) / sqrt(4 * seq_len(m - 1)^2 - 1)
      jacobi <- matrix(0, m, m)
      jacobi[cbind(1:(m - 1), 2:m)] <- b
      jacobi[cbind(2:m, 1:(m - 1))] <- b
      e <- eigen(jacobi, symmetric = TRUE)
      rule <<- list(nodes = e$values, weights = 2 * e$vectors[1, ]^2)
    }
    rule
  }
})

# Call prices at strikes K (a vector) for one maturity T, discount factor
# exp(-r T), phi the characteristic function of log S_T (vectorised over
# complex u).
fourier_call <- function(phi, K, T, r) {
  forward <- Re(phi(-1i))
  logK <- log(K)
  size <- function(u) (Mod(phi(u - 1i)) + max(K) * Mod(phi(u))) / u
  tolerance <- 1e-14 * (forward + max(K))
  upper <- 1
  while (upper < 2^24 && !isTRUE(size(upper) < tolerance)) upper <- upper * 2
  spread <- max(abs(logK - log(forward)), 0.1)
  panels <- min(20000, max(64, ceiling(upper * spread / 2)))
  rule <- gauss_legendre_16()
  width <- upper / panels
  starts <- (seq_len(panels) - 1) * width
  u <- as.vector(outer(rule$nodes * width / 2 + width / 2, starts, `+`))
  w <- rep(rule$weights * width / 2, panels)
  a <- phi(u - 1i)
  b <- phi(u + 0i)
  kernel <- exp(-1i * outer(u, logK))
  values <- Re(kernel * (a - outer(b, K)) / (1i * u))
  integral <- colSums(w * values)
  exp(-r * T) * ((forward - K) / 2 + integral / pi)
}
