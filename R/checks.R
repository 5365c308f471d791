# Argument checks of the exported functions. Every refusal is an error of
# class "quorrin_bad_argument" whose message names the argument, says what
# was expected and shows what was given, and it happens before any routine
# is called, so a refused call draws nothing from R's generator.

bad_argument <- function(message, call) {
  stop(errorCondition(message, class = "quorrin_bad_argument", call = call))
}

# A short description of a value for error messages. Lengths and extents
# are shown as whole numbers of any size, so that a long vector (2^31
# elements or more) is described as readily as a short one.
describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (!is.atomic(x)) return(sprintf("an object of class \"%s\"", class(x)[1]))
  if (is.matrix(x)) {
    return(sprintf("%s matrix of %s and %s", with_article(typeof(x)), count_of(nrow(x), "row"),
                   count_of(ncol(x), "column")))
  }
  if (length(dim(x)) == 1) {
    return(sprintf("a one-dimensional %s array of length %s", typeof(x), whole_number(length(x))))
  }
  if (length(x) != 1) {
    return(sprintf("%s vector of length %s", with_article(typeof(x)), whole_number(length(x))))
  }
  if (is.character(x) && !is.na(x)) return(sprintf("the string \"%s\"", x))
  if (is.numeric(x) && !is.object(x)) return(format(x, digits = 15))
  sprintf("%s (%s)", format(x), typeof(x))
}

# "1 row", "2 rows".
count_of <- function(k, thing) {
  sprintf("%s %s%s", whole_number(k), thing, if (k == 1) "" else "s")
}

# A count as its digits, never in scientific notation.
whole_number <- function(k) format(k, scientific = FALSE, trim = TRUE)

with_article <- function(word) {
  paste(if (grepl("^[aeiou]", word)) "an" else "a", word)
}

refuse <- function(name, expected, x, call) {
  bad_argument(sprintf("`%s` must be %s, not %s.", name, expected, describe(x)), call)
}

# A single number: a plain value, not an array of one, which arithmetic
# would carry into results as a dimension.
is_number <- function(x) is.numeric(x) && length(x) == 1 && is.null(dim(x)) && !is.na(x)

is_whole <- function(x, lowest, highest = .Machine$integer.max) {
  is_number(x) && is.finite(x) && x == trunc(x) && x >= lowest && x <= highest
}

# A single number for which `ok` holds; `expected` says what that means.
check_number <- function(x, name, expected, ok, call) {
  if (!is_number(x) || !isTRUE(ok(x))) refuse(name, expected, x, call)
  invisible(x)
}

check_scenarios <- function(n, call) {
  # is_whole(n, 1), written out: every simulator call checks n.
  if (!(is.numeric(n) && length(n) == 1L && is.null(dim(n)) && !is.na(n) && n >= 1 &&
        n <= 2147483647 && n == trunc(n))) {
    refuse("n", "a whole number of scenarios of at least 1", n, call)
  }
  as.integer(n)
}

check_horizon <- function(horizon, call) {
  if (!is_whole(horizon, 0)) {
    refuse("horizon", "a whole non-negative number of time units", horizon, call)
  }
  as.integer(horizon)
}

check_delta <- function(delta, call) {
  # The paths' frequency is 1 / delta, which must be finite too.
  if (!(is_number(delta) && is.finite(delta) && delta > 0)) {
    refuse("delta", "a positive finite step length", delta, call)
  }
  if (!is.finite(1 / delta)) {
    refuse("delta", sprintf("a step length whose reciprocal is finite (at least %s)",
                            format(1 / .Machine$double.xmax, digits = 3)), delta, call)
  }
  invisible(delta)
}

# The common single-number checks are written out rather than built on
# check_number(), since every simulator call makes several of them.
check_finite <- function(x, name, call) {
  if (!(is.numeric(x) && length(x) == 1L && is.null(dim(x)) && is.finite(x))) {
    refuse(name, "a finite number", x, call)
  }
  invisible(x)
}

check_non_negative <- function(x, name, call) {
  if (!(is_number(x) && is.finite(x) && x >= 0)) {
    refuse(name, "a non-negative finite number", x, call)
  }
  invisible(x)
}

check_positive <- function(x, name, call) {
  if (!(is.numeric(x) && length(x) == 1L && is.null(dim(x)) && is.finite(x) && x > 0)) {
    refuse(name, "a positive finite number", x, call)
  }
  invisible(x)
}

check_probability <- function(x, name, call) {
  if (!(is_number(x) && x >= 0 && x <= 1)) refuse(name, "a probability between 0 and 1", x, call)
  invisible(x)
}

# One of `choices`; the first is the default of a missing argument.
check_choice <- function(x, name, choices, call) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1 || !(x %in% choices)) {
    refuse(name, paste0("one of ", paste0("\"", choices, "\"", collapse = ", ")), x, call)
  }
  x
}

# The three parameters of a mean-reverting process, all finite, and a
# non-negative volatility.
check_theta <- function(theta, call) {
  if (!is.numeric(theta) || length(theta) != 3 || !all(is.finite(theta))) {
    refuse("theta", paste("a numeric vector of 3 finite numbers (constant part of the drift,",
                          "speed of mean reversion, volatility)"), theta, call)
  }
  if (theta[3] < 0) {
    refuse("theta[3]", "a non-negative volatility", theta[3], call)
  }
  as.double(theta)
}

# A matrix with one row per step and one column per scenario.
check_step_matrix <- function(x, name, steps, n, call) {
  if (!(is.matrix(x) && is.numeric(x) && nrow(x) == steps && ncol(x) == n)) {
    refuse(name, sprintf("a numeric matrix of %s (one per step) and %s (one per scenario)",
                         count_of(steps, "row"), count_of(n, "column")), x, call)
  }
  x
}

# The smallest and largest element of a numeric object, computed without
# allocating an object of its size (range() would copy it first), so that
# big inputs are checked cheaply. NA when the object holds an NA or NaN. (A
# compact sequence such as 1:n is expanded, so callers check the length
# first.)
value_range <- function(x) {
  if (anyNA(x)) return(c(NA_real_, NA_real_))
  c(min(x), max(x))
}

# R indexes at most 2^52 elements of a vector (R_XLEN_T_MAX). A result of
# `rows` by the columns of n scenarios (or of the `scenarios` listed) is
# refused before any routine allocates, with the same class and message
# under both random sources (whose routines would each name the first
# matrix they make).
check_result_size <- function(rows, n, scenarios, call) {
  columns <- if (is.null(scenarios)) n else length(scenarios)
  elements <- as.double(rows) * columns
  if (elements <= 2^52) return(invisible())
  stop(errorCondition(sprintf(paste("Cannot create a matrix of %s rows and %s columns: its %s",
                                    "elements are more than R can index (%s)."),
                              whole_number(rows), whole_number(columns),
                              if (elements <= 2^53) sprintf("%.0f", elements)
                              else "more than 9007199254740992",
                              sprintf("%.0f", 2^52)),
                      class = c("quorrin_size_error", "quorrin::size_error"), call = call))
}

# The threads of a call under R's generators, which use one: checked as
# streams check them, so that a call is refused the same way under both.
check_threads_given <- function(threads, call) {
  if (!is.null(threads)) check_threads(threads, call)
  invisible()
}
