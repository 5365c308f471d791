# Oracles for the portable math of src/vecmath (test-vector-exp.R,
# test-log1p-expm1-erfc.R).

# Double-double arithmetic (Dekker, Knuth): a value is hi + lo with
# |lo| <= ulp(hi) / 2, about 106 bits. R's arithmetic is IEEE double and
# never fused.
two_sum <- function(a, b) {
  s <- a + b
  v <- s - a
  list(hi = s, lo = (a - (s - v)) + (b - v))
}
split_double <- function(a) {
  c <- 134217729 * a
  hi <- c - (c - a)
  list(hi = hi, lo = a - hi)
}
two_prod <- function(a, b) {
  p <- a * b
  as <- split_double(a)
  bs <- split_double(b)
  list(hi = p, lo = ((as$hi * bs$hi - p) + as$hi * bs$lo + as$lo * bs$hi) + as$lo * bs$lo)
}
dd_add <- function(a, b) {
  s <- two_sum(a$hi, b$hi)
  two_sum(s$hi, s$lo + (a$lo + b$lo))
}
dd_mul <- function(a, b) {
  p <- two_prod(a$hi, b$hi)
  two_sum(p$hi, p$lo + (a$hi * b$lo + a$lo * b$hi))
}
dd_div_int <- function(a, n) {
  q <- a$hi / n
  p <- two_prod(q, n)
  two_sum(q, (((a$hi - p$hi) - p$lo) + a$lo) / n)
}

# exp(x) as 2^k (hi + lo): x - k ln2 with ln2 = 0x0.B17217F7D1CF79ABC9E3B39803F2F6AF...
# in three parts (the first two of 40 bits, so that k times them is
# exact), then the Taylor series of e^r, |r| <= 0.35, to 30 terms.
ln2_parts <- c(0xB17217F7D1 / 2^40, 0xCF79ABC9E3 / 2^80, 0xB39803F2F6AF4 / 2^132)
exp_oracle <- function(x) {
  k <- round(x / log(2))
  r <- two_sum(x - k * ln2_parts[1], -k * ln2_parts[2])
  r <- dd_add(r, two_prod(-k, ln2_parts[3]))
  sum <- list(hi = rep(1, length(x)), lo = rep(0, length(x)))
  term <- sum
  for (n in 1:30) {
    term <- dd_div_int(dd_mul(term, r), n)
    sum <- dd_add(sum, term)
  }
  list(hi = sum$hi, lo = sum$lo, k = k)
}

# x 2^k in two exact steps, for k beyond the range of one power of two.
times_power_of_two <- function(x, k) (x * 2^(k %/% 2)) * 2^(k - k %/% 2)

# The correctly rounded value of 2^k (hi + lo), also among the subnormals:
# there in units of 2^-1074 (exact scalings), rounded half to even.
correctly_rounded <- function(e) {
  normal <- e$k > -1022
  out <- times_power_of_two(e$hi, e$k)
  if (any(!normal)) {
    i <- which(!normal)
    a <- e$hi[i] * 2^(e$k[i] + 1074)
    b <- e$lo[i] * 2^(e$k[i] + 1074)
    n <- floor(a)
    rest <- (a - n) + b
    n <- n + (rest > 0.5 | (rest == 0.5 & n %% 2 == 1))
    out[i] <- n * 2^-1074
  }
  out
}

# How many doubles lie between a and b (both finite and non-negative): the
# distance of their bit patterns.
ulps_apart <- function(a, b) {
  words <- function(x) matrix(readBin(writeBin(x, raw()), "integer", n = 2 * length(x)), 2)
  wa <- words(a)
  wb <- words(b)
  unsigned <- function(w) ifelse(w < 0, w + 2^32, w)
  little <- .Platform$endian == "little"
  low <- if (little) 1 else 2
  high <- 3 - low
  abs((wa[high, ] - wb[high, ]) * 2^32 + (unsigned(wa[low, ]) - unsigned(wb[low, ])))
}
