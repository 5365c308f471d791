# What a future carries to run its blocks, and how a worker unpacks it.
#
# The block's task and its arguments (for map_scenarios(), the user's `fun`
# and its further arguments) travel as a serialized payload, which the
# worker unpacks only once the libraries that this session loaded Quorrin
# and the needed packages from are on its path: a worker that does not find
# Quorrin on its own path (library(Quorrin, lib.loc = ) here) would fail to
# unserialize a function of Quorrin's namespace before any code of the
# future ran. For the same reason the runner's environment is not Quorrin's
# namespace.
#
# Inside the payload a function of the user would lose what the future
# framework finds for it: the functions and data it uses from the global
# environment (a top-level helper, a correlation matrix), which a worker's
# global environment does not hold, and the attached packages it calls
# (Quorrin itself after library(Quorrin)). So they are found here as the
# framework finds globals, and travel in the payload too; the worker attaches
# those packages and gives the globals an environment of their own, which
# becomes the environment of every function that lived in the global
# environment, so that these functions find each other and their data.

# The function each future runs for its blocks: element is list(block = k,
# data = the block).
block_runner <- function(task, arguments) {
  found <- globals_of(arguments)
  runner_for <- function(libraries, payload) {
    # Forced here: a promise would travel with this frame and be evaluated
    # on the worker.
    force(libraries)
    force(payload)
    job <- NULL
    function(element, progress) {
      known <- .libPaths()
      missing <- setdiff(libraries, known)
      if (length(missing)) {
        .libPaths(c(missing, known))
        on.exit(.libPaths(known), add = TRUE)
      }
      if (is.null(job)) {
        # Once per future: the blocks of one future share the arguments.
        job <<- tryCatch({
          packed <- unserialize(payload)
          packed$prepare(packed)
        }, error = function(e) {
          stop(structure(class = c("quorrin_unpack_error", "error", "condition"),
                         list(message = conditionMessage(e), call = NULL, block = element$block)))
        })
      }
      job$run(element$data, job$task, progress, job$arguments)
    }
  }
  environment(runner_for) <- baseenv()
  libraries <- libraries_of(c("Quorrin", found$packages, found$namespaces))
  runner_for(libraries, serialize(list(prepare = prepare_job, run = run_block, task = task,
                                       arguments = arguments, globals = found$globals,
                                       packages = found$packages), NULL))
}

# An interrupt of a block that runs in the calling session (a sequential
# plan) is the user's: it leaves for the session's restart (see
# lapply_blocks()), before the future framework would turn it into an error
# of the future. On a worker no such restart exists and the framework's
# answer stands.
run_block <- function(block, task, progress, arguments) {
  forget_spare_normal()
  result <- withCallingHandlers(do.call(task, c(list(block), arguments)),
                                interrupt = leave_for_session)
  progress()
  result
}

leave_for_session <- function(condition) {
  for (r in computeRestarts(condition)) {
    if (identical(r$name, "quorrin_session_interrupt")) invokeRestart(r, condition)
  }
}

# On the worker: the packages attached, and the globals in their own
# environment, where the functions of the global environment now live.
prepare_job <- function(job) {
  attached <- sub("^package:", "", search())
  for (package in setdiff(job$packages, attached)) library(package, character.only = TRUE)
  scope <- list2env(job$globals, parent = globalenv())
  for (name in names(job$globals)) scope[[name]] <- in_scope(scope[[name]], scope)
  job$arguments <- in_scope(job$arguments, scope)
  job
}

# x, with x itself or each function in it (in plain lists, at any depth)
# moved from the global environment to `scope`: the function, if it lives
# there, else the outermost of the enclosing frames it was made in (these
# are the payload's own copies).
in_scope <- function(x, scope) {
  if (is.function(x) && !is.primitive(x)) {
    env <- environment(x)
    if (identical(env, globalenv())) {
      environment(x) <- scope
    } else if (identical(topenv(env), globalenv())) {
      while (!identical(env, scope) && !identical(env, globalenv()) &&
             !identical(env, emptyenv())) {
        if (identical(parent.env(env), globalenv())) parent.env(env) <- scope
        env <- parent.env(env)
      }
    }
  } else if (is.list(x) && !is.object(x)) {
    x[] <- lapply(x, in_scope, scope)
  }
  x
}

# The functions in `values` (itself a function, or plain lists of them at any
# depth).
functions_in <- function(values) {
  if (is.function(values)) return(list(values))
  if (!is.list(values) || is.object(values)) return(list())
  unlist(lapply(values, functions_in), recursive = FALSE)
}

# What the functions in `values` use: the globals they find in the global
# environment, as the future framework finds them, the attached packages
# they call, and the namespaces of the functions that are a package's.
# Everything else they use comes with them, in their own environments.
globals_of <- function(values) {
  globals <- list()
  packages <- namespaces <- character()
  for (f in functions_in(values)) {
    if (is.primitive(f)) next
    top <- topenv(environment(f))
    if (!identical(top, globalenv())) {
      if (isNamespace(top)) namespaces <- c(namespaces, getNamespaceName(top))
      next
    }
    # Under a name of its own, which no global of f's can have.
    scope <- new.env(parent = emptyenv())
    scope$...quorrin_function <- f
    found <- future::getGlobalsAndPackages(quote(...quorrin_function()), envir = scope)
    where <- attr(found$globals, "where")
    top_level <- Filter(function(name) identical(where[[name]], globalenv()),
                        names(found$globals))
    new <- setdiff(top_level, names(globals))
    globals[new] <- unclass(found$globals)[new]
    packages <- union(packages, found$packages)
  }
  list(globals = globals, packages = packages, namespaces = unique(namespaces))
}

# The libraries that this session loaded the packages from.
libraries_of <- function(packages) {
  paths <- find.package(unique(packages), quiet = TRUE)
  unique(normalizePath(dirname(paths), "/"))
}
