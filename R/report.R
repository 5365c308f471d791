# A validation as one self-contained HTML page: its header (the model, the
# random numbers, the grid), the table of checks and the page of charts,
# embedded in the file itself, written beside the target and renamed.

#' Write a validation as an HTML report
#'
#' Writes the validation of a scenario set ([validate()]) as one
#' self-contained HTML file: a header with the scenario model (every factor,
#' the measure, the correlation matrix of the drivers) and the random
#' numbers the set was made with (seed and source), the number of scenarios
#' and the grid, after the overall verdict (Holm's step-down over the rows,
#' see [validate()]); the table of checks with their p-values and
#' verdicts; and the page of
#' charts of [plot.quorrin_validation()].
#'
#' The page needs nothing but a browser: the charts are drawn with base R
#' graphics and embedded in the file, as inline SVG where R has cairo
#' (`capabilities("cairo")`), else as a PNG image in a data URI (base64,
#' encoded here). No other package is used. The charts draw the summaries
#' of each check over time, not the scenarios, so the file stays small (a
#' few hundred kilobytes) however many scenarios the set has.
#'
#' The file is written beside `file` and renamed to it only once complete,
#' so `file` never holds a partial report: on any error the old file, if
#' any, is left as it was, and the error has class `"quorrin_write_error"`.
#'
#' @param validation A validation made by [validate()].
#' @param file The path of the HTML file to write.
#' @param overwrite Whether an existing `file` is replaced (the default);
#'   with `FALSE` an existing file is refused with an error of class
#'   `"quorrin_file_exists"`.
#' @param title The page's title.
#' @param ... Not used.
#' @return `file`, invisibly.
#' @examples
#' \donttest{
#' today <- zero_curve(c(1, 10, 30), yields = c(0.02, 0.025, 0.03))
#' m <- scenario_model(rate = ou_model(c(0.006, 0.3, 0.01), x0 = 0.02, curve = today),
#'                     equity = gbm_model(0.18, S0 = 100),
#'                     cor = matrix(c(1, -0.2, -0.2, 1), 2,
#'                                  dimnames = rep(list(c("rate", "equity")), 2)))
#' if (!is.null(getS3method("simulate", "quorrin_scenario_model", optional = TRUE))) {
#'   set <- simulate(m, 1000, seed = 1, horizon = 10, delta = 1/12)
#'   v <- validate(set)
#'   v
#'   plot(v)
#'   report(v, file.path(tempdir(), "validation.html"))
#' }
#' }
#' @export
report <- function(validation, file, overwrite = TRUE, title = "Scenario set validation",
                   ...) {
  call <- sys.call()
  if (!inherits(validation, "quorrin_validation")) {
    refuse("validation", "a validation made by validate()", validation, call)
  }
  if (!(is.character(file) && length(file) == 1 && !is.na(file) && nzchar(file))) {
    refuse("file", "the path of the HTML file to write, a single string", file, call)
  }
  if (!(isTRUE(overwrite) || isFALSE(overwrite))) {
    refuse("overwrite", "TRUE or FALSE", overwrite, call)
  }
  if (!(is.character(title) && length(title) == 1 && !is.na(title))) {
    refuse("title", "a single string", title, call)
  }
  file <- path.expand(file)
  write_beside(file, overwrite,
               write = function(path) {
                 page <- report_page(validation, title)
                 writeLines(enc2utf8(page), path, useBytes = TRUE)
               },
               check = function(path) {
                 ending <- utils::tail(readLines(path, warn = FALSE, encoding = "UTF-8"), 1)
                 if (!identical(ending, "</html>")) "the report was not completely written."
               }, call)
}

report_page <- function(validation, title) {
  model <- attr(validation, "model")
  fails <- sum(validation$verdict == "fail")
  tested <- sum(validation$verdict != "not tested")
  verdict <- if (fails == 0) {
    sprintf("<p class=\"pass\">Every one of the %d tested checks passes.</p>", tested)
  } else {
    sprintf("<p class=\"fail\">%d of the %d checks fail.</p>", fails, nrow(validation))
  }
  overall <- sprintf("<p class=\"%s\">%s</p>", attr(validation, "verdict"),
                     html_text(verdict_line(validation)))
  skipped <- attr(validation, "skipped")
  c("<!DOCTYPE html>", "<html lang=\"en\">", "<head>", "<meta charset=\"utf-8\">",
    sprintf("<title>%s</title>", html_text(title)), report_style(), "</head>", "<body>",
    sprintf("<h1>%s</h1>", html_text(title)), overall,
    report_header(validation, model), verdict,
    "<h2>Checks</h2>", report_table(validation),
    if (length(skipped)) {
      sprintf("<p class=\"note\">Not tested: %s.</p>",
              html_text(paste(names(skipped), skipped, sep = ": ", collapse = "; ")))
    },
    sprintf(paste("<p class=\"note\">Each row is a test at level %s, its bound joint over the",
                  "values it summarises (Bonferroni), its p-value that of its worst value;",
                  "the overall verdict is Holm's step-down over the rows' p-values, at the",
                  "same level for the whole table. <em>time</em> is the worst time point.",
                  "See <code>?validate</code>.</p>"), format(attr(validation, "level"))),
    "<h2>Charts</h2>", report_charts(validation),
    sprintf("<p class=\"note\">Written by Quorrin %s on %s.</p>",
            html_text(format(utils::packageVersion("Quorrin"))),
            html_text(format(Sys.time(), "%Y-%m-%d %H:%M %Z"))),
    "</body>", "</html>")
}

report_style <- function() {
  c("<style>",
    "body{font-family:system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;margin:2em auto;",
    "max-width:1200px;padding:0 1em;color:#1a202c;line-height:1.4}",
    "h1{font-size:1.6em;margin-bottom:0.2em}h2{font-size:1.25em;margin-top:1.5em}",
    "table{border-collapse:collapse;font-size:0.9em;margin:0.5em 0}",
    "th,td{border-bottom:1px solid #e2e8f0;padding:0.25em 0.6em;text-align:right}",
    "th{background:#f7fafc}td.text,th.text{text-align:left}td{white-space:nowrap}",
    "td.note{white-space:normal}",
    "dl{display:grid;grid-template-columns:max-content auto;gap:0.2em 1em}",
    "dt{font-weight:600}dd{margin:0}",
    ".pass{color:#276749;font-weight:600}.fail{color:#c53030;font-weight:600}",
    "tr.row-fail{background:#fff5f5}",
    ".note{color:#4a5568;font-size:0.9em}svg,img{width:100%;height:auto}",
    "</style>")
}

report_header <- function(validation, model) {
  factors <- vapply(names(model$factors), function(name) {
    sprintf("<li><strong>%s</strong>: %s</li>", html_text(name),
            html_text(describe_factor(model$factors[[name]], model$measure)))
  }, "")
  grid <- attr(validation, "grid")
  c("<dl>",
    sprintf("<dt>Random numbers</dt><dd>%s</dd>", html_text(attr(validation, "seed"))),
    sprintf("<dt>Scenarios</dt><dd>%s</dd>", big_count(attr(validation, "scenarios"))),
    sprintf("<dt>Grid</dt><dd>%s</dd>", html_text(describe_grid(grid))),
    sprintf("<dt>Measure</dt><dd>%s</dd>", html_text(model$measure)),
    sprintf("<dt>Domestic rate</dt><dd>%s</dd>",
            html_text(if (is.null(model$domestic)) "none" else model$domestic)),
    "</dl>", "<h2>Model</h2>", "<ul>", factors, "</ul>",
    "<p>Correlation of the drivers:</p>", html_matrix(model$cor))
}


html_matrix <- function(m) {
  labels <- html_text(colnames(m))
  text <- matrix(formatC(m, digits = 2, format = "f"), nrow(m))
  cells <- apply(text, 1, function(row) paste0("<td>", row, "</td>", collapse = ""))
  c("<table>", paste0("<tr><th></th>", paste0("<th>", labels, "</th>", collapse = ""), "</tr>"),
    sprintf("<tr><th class=\"text\">%s</th>%s</tr>", html_text(rownames(m)), cells), "</table>")
}

report_table <- function(validation) {
  number <- function(v) ifelse(is.na(v), "", formatC(v, digits = 4, format = "g"))
  rows <- sprintf(paste0("<tr class=\"%s\"><td class=\"text\">%s</td>",
                         "<td class=\"text\">%s</td><td>%s</td>",
                         "<td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td>",
                         "<td>[%s, %s]</td><td>%s</td><td class=\"text %s\">%s</td>",
                         "<td class=\"text note\">%s</td></tr>"),
                  paste0("row-", sub(" ", "-", validation$verdict)),
                  html_text(validation$check), html_text(validation$factor),
                  number(validation$time), number(validation$estimate),
                  number(validation$expected), number(validation$std_error),
                  number(validation$z), ifelse(is.na(validation$bound), "", formatC(validation$bound, digits = 3, format = "f")),
                  number(validation$lower), number(validation$upper),
                  number(validation$p_value), sub(" ", "-", validation$verdict),
                  validation$verdict, html_text(validation$note))
  c("<table>",
    paste0("<tr><th class=\"text\">check</th><th class=\"text\">factor</th><th>time</th>",
           "<th>estimate</th><th>expected</th><th>std. error</th><th>z</th><th>bound</th>",
           "<th>interval</th><th>p-value</th><th class=\"text\">verdict</th>",
           "<th class=\"text\">note</th></tr>"),
    rows, "</table>")
}

# The page of charts, drawn on a device of its own: inline SVG with cairo,
# else a PNG in a data URI.
report_charts <- function(validation) {
  panels <- sum(validation$check %in% time_checks) + any(validation$check == "correlation")
  columns <- if (panels <= 2) panels else if (panels <= 6) 2 else 3
  width <- 12
  height <- 3.6 * ceiling(panels / columns)
  file <- tempfile(fileext = if (capabilities("cairo")) ".svg" else ".png")
  on.exit(unlink(file), add = TRUE)
  if (capabilities("cairo")) {
    grDevices::svg(file, width = width, height = height)
  } else {
    grDevices::png(file, width = width * 100, height = height * 100, res = 100)
  }
  device <- grDevices::dev.cur()
  drawn <- FALSE
  on.exit(if (!drawn) grDevices::dev.off(device), add = TRUE)
  plot.quorrin_validation(validation)
  grDevices::dev.off(device)
  drawn <- TRUE
  if (capabilities("cairo")) {
    svg <- readLines(file, warn = FALSE, encoding = "UTF-8")
    return(grep("^<\\?xml", svg, value = TRUE, invert = TRUE))
  }
  bytes <- readBin(file, "raw", file.size(file))
  sprintf("<img alt=\"charts of the checks\" src=\"data:image/png;base64,%s\">",
          base64_encode(bytes))
}

html_text <- function(x) {
  x <- gsub("&", "&amp;", x, fixed = TRUE)
  x <- gsub("<", "&lt;", x, fixed = TRUE)
  x <- gsub(">", "&gt;", x, fixed = TRUE)
  gsub("\"", "&quot;", x, fixed = TRUE)
}

# Base64 of a raw vector (RFC 4648, with padding), three bytes to four
# characters at once.
base64_encode <- function(bytes) {
  alphabet <- c(LETTERS, letters, 0:9, "+", "/")
  n <- length(bytes)
  if (n == 0) return("")
  padding <- (3 - n %% 3) %% 3
  v <- as.integer(c(bytes, as.raw(rep(0L, padding))))
  m <- matrix(v, nrow = 3)
  word <- m[1, ] * 65536L + m[2, ] * 256L + m[3, ]
  codes <- rbind(word %/% 262144L, (word %/% 4096L) %% 64L, (word %/% 64L) %% 64L, word %% 64L)
  chars <- alphabet[codes + 1L]
  if (padding > 0) chars[length(chars) - seq_len(padding) + 1L] <- "="
  paste(chars, collapse = "")
}
