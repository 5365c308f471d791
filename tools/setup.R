# Shared set-up of the README commands: a project-local library (.lib/) that
# receives the R packages Quorrin needs from R's configured repository, when
# they are missing, and Quorrin itself, built from this checkout. With
# QUORRIN_LIB set, the Quorrin already installed in that library is used as
# it is (tools/check-memory.sh installs a sanitizer build there). With
# QUORRIN_DOCS=true in the environment it also installs roxygen2, which
# writes man/ and NAMESPACE from the roxygen comments in R/ (for example
# `QUORRIN_DOCS=true Rscript tools/test.R`); the README commands leave it out.

quorrin_root <- function() {
  file_arg <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  script <- if (length(file_arg)) sub("^--file=", "", file_arg[1]) else "tools/setup.R"
  normalizePath(file.path(dirname(script), ".."))
}

# What building and loading Quorrin itself needs (DESCRIPTION's LinkingTo and
# Imports beyond base R); every command installs these, and its own needs.
quorrin_build_packages <- c("Rcpp", "BH", "dqrng", "parallelly")

# What writing the documentation needs, installed only when asked for.
quorrin_docs_packages <- "roxygen2"

quorrin_setup <- function(packages = character(0), root = quorrin_root()) {
  docs <- if (tolower(Sys.getenv("QUORRIN_DOCS")) %in% c("true", "1", "yes")) {
    quorrin_docs_packages
  }
  packages <- unique(c(quorrin_build_packages, packages, docs))
  lib <- file.path(root, ".lib")
  dir.create(lib, showWarnings = FALSE)
  .libPaths(c(lib, .libPaths()))
  missing <- packages[!vapply(packages, requireNamespace, logical(1), quietly = TRUE)]
  if (length(missing)) {
    message("Installing ", paste(missing, collapse = ", "), " into ", lib)
    install.packages(missing, lib = lib, quiet = TRUE,
                     Ncpus = max(1L, parallel::detectCores() - 1L))
    still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
    if (length(still)) stop("Could not install: ", paste(still, collapse = ", "))
  }
  prebuilt <- Sys.getenv("QUORRIN_LIB")
  if (nzchar(prebuilt)) {
    .libPaths(c(prebuilt, .libPaths()))
    Sys.setenv(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
    return(invisible(prebuilt))
  }
  r <- file.path(R.home("bin"), "R")
  # The objects are listed one by one in src/Makevars, so make can build them
  # in parallel; that takes the compilation from most of a minute to seconds.
  if (!nzchar(Sys.getenv("MAKEFLAGS"))) {
    cores <- parallel::detectCores()
    Sys.setenv(MAKEFLAGS = paste0("-j", if (is.na(cores)) 1L else max(1L, min(8L, cores))))
  }
  status <- system2(r, c("CMD", "INSTALL", "--no-multiarch", "--preclean", "-l",
                         shQuote(lib), shQuote(root)),
                    stdout = FALSE, stderr = file.path(lib, "install.log"))
  if (!identical(status, 0L)) {
    writeLines(readLines(file.path(lib, "install.log")))
    stop("Installing Quorrin failed")
  }
  Sys.setenv(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
  invisible(lib)
}
