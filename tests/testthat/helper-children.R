# Waits until `done()` holds, checking every 50 ms for at most `seconds`;
# whether it held. Tests that signal a child wait so for the child's own
# sign that it is ready, instead of sleeping a fixed time.
wait_until <- function(done, seconds) {
  limit <- Sys.time() + seconds
  while (!done()) {
    if (Sys.time() > limit) return(FALSE)
    Sys.sleep(0.05)
  }
  TRUE
}
