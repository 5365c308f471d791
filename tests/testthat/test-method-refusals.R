# Arguments of the methods of paths and sets that the function fuzz found
# ending in R's own errors, a silent NA or a garbled result: each must be a
# classed refusal that says what is expected.

method_fixture <- function() {
  set.seed(5)
  x <- sim_ou(3, 1, 0.5, 0.03, c(0.02, 0.5, 0.1))
  list(x = x, s = scenario_set(rate = x, equity = x))
}

values <- paste("value numbers (negative ones to leave out, not mixed with positive ones or NA),",
                "logical values, or a two-column matrix of time points and scenarios")
factors <- "factors of the set (rate, equity), by name or number, each at most once"
colours <- function(k) {
  sprintf(paste("NULL, or one colour or up to %d (one per path drawn), such as \"grey40\" or",
                "\"#1A202C80\""), k)
}

method_refusals <- list(
  refusal(x[1i], sprintf("`i` must be %s, not 0+1i (complex).", values)),
  refusal(x[list(1)], sprintf("`i` must be %s, not an object of class \"list\".", values)),
  refusal(x[c(-1, 2)], sprintf("`i` must be %s, not a double vector of length 2.", values)),
  refusal(x[c(-1, NA)], sprintf("`i` must be %s, not a double vector of length 2.", values)),
  refusal(x["a"], sprintf("`i` must be %s (paths carry no names), not the string \"a\".", values)),
  refusal(x[cbind(1, 4)],
          paste("`i` must be a matrix of time points between 1 and 3 and scenarios between 1 and",
                "3, without NA, not a double matrix of 1 row and 2 columns.")),
  refusal(s[c(-1, 2)], sprintf("`i` must be %s, not a double vector of length 2.", factors)),
  refusal(s[c(1, 1)], sprintf("`i` must be %s, not a double vector of length 2.", factors)),
  refusal(s[2147483648], sprintf("`i` must be %s, not 2147483648.", factors)),
  refusal(s[list(1)], sprintf("`i` must be %s, not an object of class \"list\".", factors)),
  refusal(window(x, frequency = 5e-324),
          paste("`frequency` must be the grid's frequency 2 divided by a whole number, not",
                "4.94065645841247e-324.")),
  refusal(window(s, frequency = 5e-324),
          paste("`frequency` must be the grid's frequency 2 divided by a whole number, not",
                "4.94065645841247e-324.")),
  refusal(window(x, deltat = 1e300),
          paste("`deltat` must be the grid's step 0.5 times a whole number of at most 2^52 grid",
                "steps, not 1e+300.")),
  refusal(plot(x, paths = 1, path_col = "euler"),
          sprintf("`path_col` must be %s, not the string \"euler\".", colours(1))),
  refusal(plot(x, paths = 2, path_col = 1e308),
          sprintf("`path_col` must be %s, not 1e+308.", colours(2))),
  refusal(plot(x, paths = 1, fan = FALSE, path_col = c("red", "blue")),
          sprintf("`path_col` must be %s, not a character vector of length 2.", colours(1))),
  refusal(plot(s, paths = 1, path_col = list(1)),
          sprintf("`path_col` must be %s, not an object of class \"list\".", colours(1))),
  refusal(plot(x, paths = 1, probs = "a"),
          "`probs` must be a vector of probabilities between 0 and 1, not the string \"a\"."),
  refusal(plot(x, paths = 1, fan = FALSE, ylim = "#12"),
          "`ylim` must be NULL or two finite numbers, not the string \"#12\"."),
  refusal(plot(x, paths = 1, fan = FALSE, main = function(x) x),
          paste("`main` must be NULL, a character string or an expression, not an object of",
                "class \"function\".")),
  refusal(plot(s, paths = 1, fan = FALSE, xlab = 1:2147483648),
          paste("`xlab` must be NULL, a character string or an expression, not a double",
                "vector of length 2147483648."))
)

test_that("bad indices, windows and plot arguments of paths and sets are classed refusals", {
  fixture <- method_fixture()
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  for (case in method_refusals) {
    expect_bad_argument(eval(case$expr, fixture), case$message)
  }
})

test_that("what the new checks let through is what the default methods give", {
  fixture <- method_fixture()
  x <- fixture$x
  s <- fixture$s
  pairs <- cbind(c(1, 3), c(2, 3))
  expect_identical(x[pairs], unclass(x)[pairs])
  expect_identical(x[-1], as.vector(x)[-1])
  expect_identical(x[c(TRUE, FALSE)], as.vector(x)[c(TRUE, FALSE)])
  # A value beyond the paths is NA, as for a matrix.
  expect_identical(x[10], NA_real_)
  expect_identical(s[-1], s["equity"])
  expect_identical(s[c(TRUE, TRUE)], s)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_null(plot(x, paths = 2, fan = FALSE, path_col = c("red", "blue")))
  expect_identical(plot(x, paths = 2, path_col = 3), plot(x))
})
