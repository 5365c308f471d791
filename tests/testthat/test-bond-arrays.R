# The classed arrays of bond prices, yields and swaps: they index as arrays,
# print compactly and plot a fan chart per maturity; the martingale test of
# several maturities plots one panel each.

array_rates <- function(n = 6) {
  set.seed(4)
  sim_cir(n, 2, 1/4, 0.02, c(0.5 * 0.03, 0.5, 0.1))
}

# The calls drawn by `draw()` on a null device: each one's routine name
# and arguments, from the display list.
drawn <- function(draw) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  value <- draw()
  calls <- lapply(grDevices::recordPlot()[[1]], function(entry) {
    list(name = entry[[2]][[1]]$name, args = entry[[2]][-1])
  })
  list(value = value, calls = calls, mfrow = graphics::par("mfrow"))
}
drawn_names <- function(plot) vapply(plot$calls, function(call) call$name, "")
# The argument `k` of the title calls (1 main, 4 ylab).
drawn_titles <- function(plot, k) {
  titles <- Filter(function(call) call$name == "C_title", plot$calls)
  unlist(lapply(titles, function(call) call$args[[k]]))
}

test_that("the arrays keep their values and index as plain arrays", {
  rates <- array_rates()
  arrays <- list(bond_prices = bond_prices(rates, c(1, 5)), zero_yields = zero_yields(rates, c(1, 5)),
                 swap_rates = swap_rates(rates, c(1, 5)),
                 swap_annuities = swap_annuities(rates, c(1, 5)),
                 coupon_bond_prices = coupon_bond_prices(rates, c(1, 5), 0.02))
  for (kind in names(arrays)) {
    x <- arrays[[kind]]
    expect_identical(class(x), c(paste0("quorrin_", kind), "quorrin_term_array", "array"))
    plain <- unclass(x)
    # the methods for arrays still apply
    expect_identical(as.data.frame(x), as.data.frame(plain))
    expect_true(is.numeric(x) && is.array(x))
    expect_identical(x[, 2:3, , drop = FALSE], plain[, 2:3, , drop = FALSE])
    expect_identical(x["1", , "5"], plain["1", , "5"])
    # arithmetic and math functions give what they give for the plain array
    expect_identical(100 * x, 100 * plain)
    expect_identical(log(x), log(plain))
    expect_identical(x - x, plain - plain)
    expect_identical(x > 0.5, plain > 0.5)
  }
  prices <- arrays$bond_prices
  expect_identical(names(attributes(prices)), c("dim", "dimnames", "initial_prices", "class"))
  expect_null(attr(prices[, 1:2, , drop = FALSE], "initial_prices"))
})

test_that("arithmetic and math functions of the arrays refuse what R's arithmetic cannot take", {
  x <- bond_prices(array_rates(), c(1, 5))
  bad <- list(quote(x + "a"), quote(x * x[, 1, , drop = FALSE]), quote(x + numeric(0)),
              quote(x >= 1i), quote(round(x, "2")), quote(log(x, c(2, 10))),
              quote(floor(structure(x * 1i, class = class(x)))))
  for (call in bad) {
    expect_error(eval(call), class = "quorrin_bad_argument", info = deparse(call))
  }
})

test_that("print shows what the array holds and the means across scenarios", {
  rates <- array_rates()
  prices <- bond_prices(rates, c(1, 5))
  output <- capture.output(print(prices))
  expect_identical(output[1:3],
                   c("Zero-coupon bond prices [time, scenario, maturity]",
                     "6 scenarios at 9 time points (0 to 2), 2 maturities (1, 5)",
                     "Mean across scenarios, by time and maturity:"))
  # about 7 time points at round times: here every other one
  means <- apply(unclass(prices), c(1, 3), mean)[c("0", "0.5", "1", "1.5", "2"), ]
  names(dimnames(means)) <- NULL
  expect_identical(output[4:9], capture.output(print(means, digits = 4)))
  expect_identical(output[10],
                   "plot() draws a fan chart per maturity; x[time, scenario, maturity] is an array.")
  expect_length(output, 10)
  capture.output(shown <- withVisible(print(prices)))
  expect_identical(shown, list(value = prices, visible = FALSE))
  many <- capture.output(swap_rates(rates, 1:12, frequency = 1))
  expect_identical(many[2:3], c("6 scenarios at 9 time points (0 to 2), 12 tenors (1 to 12)",
                                "Mean across scenarios, by time and tenor (8 of 12 shown):"))
  expect_identical(capture.output(zero_yields(rates[, 1], 1))[2],
                   "1 scenario at 9 time points (0 to 2), 1 maturity (1)")
})

test_that("plot draws a fan chart per maturity, labelled in words", {
  rates <- array_rates(200)
  cases <- list(
    list(x = bond_prices(rates, c(1, 5, 10)), ylab = "Bond price", title = "Maturity"),
    list(x = zero_yields(rates, c(1, 5, 10)), ylab = "Zero yield", title = "Maturity"),
    list(x = swap_rates(rates, c(1, 5, 10)), ylab = "Swap rate", title = "Tenor"),
    list(x = swap_annuities(rates, c(1, 5, 10)), ylab = "Swap annuity", title = "Tenor"),
    list(x = coupon_bond_prices(rates, c(1, 5, 10), 0.03), ylab = "Coupon bond price",
         title = "Maturity")
  )
  for (case in cases) {
    plot <- drawn(function() plot(case$x))
    expect_identical(sum(drawn_names(plot) == "C_plot_new"), 3L)
    expect_identical(drawn_titles(plot, 4), rep(case$ylab, 3))
    expect_identical(drawn_titles(plot, 1), paste(case$title, c(1, 5, 10)))
    # the layout is restored, and each table is the fan chart of its slice
    expect_identical(plot$mfrow, c(1L, 1L))
    for (k in 1:3) {
      slice <- ts(unclass(case$x)[, , k], start = 0, frequency = 4)
      expected <- drawn(function() fan_chart(slice))$value
      expect_identical(plot$value[[k]], expected)
    }
  }
  # a chosen maturity alone, by number or label, takes `main` as its title
  yields <- cases[[2]]$x
  one <- drawn(function() plot(yields, maturities = 5, main = "Five years"))
  expect_identical(drawn_titles(one, 1), "Five years")
  # a title of any form plot() takes, also for a single panel
  first_title <- function(plot) Filter(function(call) call$name == "C_title", plot$calls)[[1]]$args[[1]]
  for (main in list(quote(y), expression(tau == 5), 5)) {
    titled <- drawn(function() plot(yields, maturities = 5, main = main))
    expect_identical(first_title(titled), first_title(drawn(function() plot(1, main = main))))
  }
  expect_identical(names(one$value), "5")
  expect_identical(names(drawn(function() plot(yields, maturities = c("10", "1")))$value),
                   c("10", "1"))
  # at most 6 maturities by default, the first and the last among them
  wide <- drawn(function() plot(zero_yields(rates, 1:20)))
  expect_identical(names(wide$value), c("1", "5", "9", "12", "16", "20"))
  expect_bad_argument(plot(yields, maturities = 2),
                      "`maturities` must be NULL or maturities of `x` (1, 5, 10), not 2.")
  expect_bad_argument(plot(yields, col = NA),
                      "`col` must be a single colour, such as \"#2B6CB0\" or \"grey40\", not NA (logical).")
})

test_that("the martingale test of several maturities draws each in its own panel", {
  set.seed(3)
  rates <- sim_ou(300, 5, 1/4, 0.03, c(0.5 * 0.04, 0.5, 0.01))
  test <- martingale_test(bond_prices(rates, c(1, 5, 10, 30)), discount_factors(rates))
  plot <- drawn(function() plot(test))
  names <- drawn_names(plot)
  expect_identical(plot$value, test)
  expect_identical(sum(names == "C_plot_new"), 4L)
  expect_identical(drawn_titles(plot, 1)[1:4], paste("Maturity", c(1, 5, 10, 30)))
  # in each panel the line is drawn after (over) the band
  panels <- split(names, cumsum(names == "C_plot_new"))
  for (panel in panels) {
    expect_lt(match("C_polygon", panel), max(which(panel == "C_plotXY")))
  }
  expect_identical(plot$mfrow, c(1L, 1L))
  single <- drawn(function() plot(martingale_test(matrix(c(1, 1, 1.1, 0.9), 2, byrow = TRUE), c(1, 1))))
  expect_identical(sum(drawn_names(single) == "C_plot_new"), 1L)
})
