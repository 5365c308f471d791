# The cores parallelly::availableCores() counts, read once per R process and
# again whenever what it reads may have changed: it costs hundreds of
# microseconds (it reads /proc, the cgroups and many settings), more than
# a small call's kernel. The count is kept with a key of what can change it
# within a process: the process id (a forked worker counts its own), every
# option whose name mentions cores (mc.cores, parallelly.* and future.*
# availableCores settings) and the environment variables it reads. What a
# process cannot change under a running R without one of those (the
# machine's processors, its cgroup or affinity) is read on the first call.

# The environment variables availableCores() reads (?parallelly::availableCores)
# and the R_PARALLELLY_ / R_FUTURE_ forms of its settings.
core_variables <- c(
  "MC_CORES", "_R_CHECK_LIMIT_CORES_", "OMP_NUM_THREADS", "OMP_THREAD_LIMIT",
  "BIOCPARALLEL_WORKER_NUMBER", "IS_BIOC_BUILD_MACHINE", "BBS_HOME",
  "LSB_DJOB_NUMPROC", "LSB_MAX_NUM_PROCESSORS", "PJM_VNODE_CORE", "PJM_PROC_BY_NODE",
  "PBS_NUM_PPN", "NCPUS", "NSLOTS", "SLURM_CPUS_PER_TASK", "SLURM_JOB_NUM_NODES",
  "SLURM_NNODES", "SLURM_CPUS_ON_NODE", "SLURM_TASKS_PER_NODE", "SLURM_NTASKS",
  "SLURM_NPROCS", "SLURM_JOB_CPUS_PER_NODE",
  paste0(rep(c("R_PARALLELLY_AVAILABLECORES_", "R_FUTURE_AVAILABLECORES_"), each = 11),
         c("METHODS", "METHODS_EXCLUDES", "LOGICAL", "FRACTION", "OMIT", "MAX", "MIN",
           "FALLBACK", "SYSTEM", "CUSTOM", "NPROC")))

# What the count depends on, in a few microseconds: a method named in the
# methods option (a setting of its own name) adds its variable.
cores_key <- function() {
  options <- .Options
  names <- names(options)
  settings <- as.list(options)[grep("ores", names, fixed = TRUE)]
  variables <- core_variables
  methods <- settings[["parallelly.availableCores.methods"]]
  if (is.character(methods)) variables <- c(variables, methods)
  list(Sys.getpid(), settings, Sys.getenv(variables, unset = NA))
}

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
