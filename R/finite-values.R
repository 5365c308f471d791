# Whether every value of a result is finite: for doubles one native pass
# over the exponent bits (`_Quorrin_allFinite`); otherwise sum() in extended
# precision, which only an Inf or NaN (or a sum beyond the doubles,
# rechecked) makes non-finite.
all_finite <- function(values) {
  if (is.double(values)) return(.Call(`_Quorrin_allFinite`, values))
  is.finite(sum(values)) || all(is.finite(value_range(values)))
}
