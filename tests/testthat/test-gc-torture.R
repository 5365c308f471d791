# Under gctorture R collects garbage at every allocation, so an object the
# library forgot to protect is freed at once and the result, or the error,
# comes out different from the same call without torture.

torture_cases <- function() {
  shocks <- matrix(c(-1L, 0L, 2L, 1L, -2L, 1L), 2, 3)
  theta <- c(0.02, 0.5, 0.1)
  gbm <- function(...) list(3L, 2L, 1, 100, shocks, abs(shocks), ...)
  mean_reverting <- function(name) list(
    list(name, 3L, 2L, 1, 0.03, theta, shocks),
    # eps is coerced to a new double matrix, alive while theta fails.
    list(name, 3L, 2L, 1, 0.03, "a", shocks),
    # The result exists when the missing row is found.
    list(name, 3L, 2L, 1, 0.03, theta, matrix(0, 1, 3))
  )
  c(
    list(list("rnormQVRcpp", 3L, 2L), list("rnormQVRcpp", 3L, "a")),
    list(list("TAGcorecpp", 1:4, c(1, 3), c(3L, 5L), 4L, 2L),
         list("TAGcorecpp", 1:4, c(1, 3), c(3L, 5L), 5L, 2L)),
    mean_reverting("rOUQVRcpp"), mean_reverting("rOUQVRcppexact"),
    mean_reverting("rCIRQVRcpp"), mean_reverting("rCIRQVRcppexact"),
    mean_reverting("rCIRtruncatedeuler"), mean_reverting("rCIRqe"),
    list(c("rGBMQVRcpp", gbm(shocks)), c("rGBMQVRcpp", gbm(shocks[, 1:2]))),
    list(c("rGBMjumpsnormQVRcpp", gbm(0.5, -0.1, 0.2, shocks)),
         c("rGBMjumpsnormQVRcpp", gbm(0.5, -0.1, 0.2, shocks[1, , drop = FALSE]))),
    list(c("rGBMjumpskouQVRcpp", gbm(0.5, 10, 5, 0.4, shocks)),
         c("rGBMjumpskouQVRcpp", gbm(0.5, 10, 5, 0.4, "a")))
  )
}

test_that("every routine keeps its objects protected, on success and on failure", {
  skip_if_not_installed("callr")
  # In a fresh process the heap is small and each of the many collections quick.
  outcomes <- callr::r(function(cases) {
    native <- function(name, ...) {
      .Call(get(paste0("_Quorrin_", name), envir = asNamespace("Quorrin")), ...)
    }
    outcome <- function(case) {
      tryCatch(list(value = do.call(native, case)),
               error = function(e) list(class = class(e), message = conditionMessage(e)))
    }
    lapply(cases, function(case) {
      set.seed(6)
      plain <- outcome(case)
      set.seed(6)
      gctorture(TRUE)
      tortured <- tryCatch(outcome(case), finally = gctorture(FALSE))
      list(plain = plain, tortured = tortured)
    })
  }, list(torture_cases()), libpath = .libPaths())
  for (k in seq_along(outcomes)) {
    expect_identical(outcomes[[k]]$tortured, outcomes[[k]]$plain,
                     label = paste(torture_cases()[[k]][[1]], "case", k, "under gctorture"))
  }
})
