# The cores parallelly::availableCores() counts, read once per R process and
# again whenever what it reads may have changed: it costs hundreds of
# microseconds (it reads /proc, the cgroups and many settings), more than
# a small call's kernel. The count is kept with a key of what can change it
# within a process: the process id (a forked worker counts its own), every
# option whose name mentions cores (mc.cores, parallelly.* and future.*
# availableCores settings) and the environment variables it reads. What a
# process cannot change under a running R without one of those (the
# machine's processors, its cgroup or affinity) is read on the first call.

# The environment variables availableCores() reads when called
# (?parallelly::availableCores), each also under the R_PARALLELLY_ and
# R_FUTURE_ prefixes it accepts, and those of the libraries' own thread
# limits. Its settings in R_PARALLELLY_AVAILABLECORES_* variables become
# options when parallelly is loaded, and are watched as options.
core_variables <- local({
  read <- c("MC_CORES", "_R_CHECK_LIMIT_CORES_", "BIOCPARALLEL_WORKER_NUMBER",
            "IS_BIOC_BUILD_MACHINE", "BBS_HOME", "LSB_DJOB_NUMPROC", "PJM_VNODE_CORE",
            "PJM_PROC_BY_NODE", "PBS_NUM_PPN", "NCPUS", "NSLOTS", "SLURM_CPUS_PER_TASK",
            "SLURM_JOB_NUM_NODES", "SLURM_NNODES", "SLURM_CPUS_ON_NODE",
            "SLURM_TASKS_PER_NODE", "SLURM_NTASKS", "SLURM_NPROCS")
  c(read, paste0("R_PARALLELLY_", read), paste0("R_FUTURE_", read), "OMP_NUM_THREADS",
    "OMP_THREAD_LIMIT")
})

# What the count depends on, in a few microseconds: a method of its own
# name in the methods option adds the option and the variable of that name.
cores_key <- local({
  names_seen <- NULL
  watched <- integer(0)
  function() {
    options <- .Options
    names <- names(options)
    # The options named are looked for again only when an option is added.
    if (!identical(names, names_seen)) {
      watched <<- grep("ores", names, fixed = TRUE)
      names_seen <<- names
    }
    settings <- options[watched]
    variables <- core_variables
    methods <- settings[["parallelly.availableCores.methods"]]
    named <- NULL
    if (is.character(methods)) {
      variables <- c(variables, methods)
      named <- lapply(methods, getOption)
    }
    list(Sys.getpid(), settings, named, Sys.getenv(variables, unset = NA, names = FALSE))
  }
})

available_cores <- local({
  key <- NULL
  count <- NULL
  function() {
    now <- cores_key()
    if (is.null(count) || !identical(now, key)) {
      count <<- parallelly::availableCores()
      key <<- now
    }
    count
  }
})
