#!/bin/sh
# Memory checks of the compiled code, as CRAN's additional checks make them:
#
#   tools/check-memory.sh [valgrind] [sanitizers]     (both when none is named)
#
# valgrind    the test suite in an R process under valgrind, failing on any
#             memory error and on any definitely lost block;
# sanitizers  Quorrin built with AddressSanitizer and UndefinedBehaviorSanitizer
#             against the installed R, then the test suite and a short fuzz run
#             against that build, failing on any report.
#
# The test suite includes a gctorture run of each routine (test-gc-torture.R).
# Reports and logs go to .check-memory/ (or $QUORRIN_CHECK_DIR).
#
# R's own sanitizer build is not needed: the sanitizer runtime is loaded
# first into an ordinary R by LD_PRELOAD, which is what lets a package built
# with -fsanitize=address run in it. Leak detection is left to valgrind
# (R keeps its heap to the end of the process, which LeakSanitizer would
# report as leaks of R's own).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${QUORRIN_CHECK_DIR:-$root/.check-memory}
mkdir -p "$out"
steps=${*:-valgrind sanitizers}
# Both builds keep their debug information, so that reports name lines.
export QUORRIN_KEEP_DEBUG=1
status=0

# The packages the tests need, in .lib/, and a plain build of Quorrin there.
Rscript tools/test.R > "$out/plain-tests.log" 2>&1 || {
  cat "$out/plain-tests.log"
  echo "the plain test run failed; fix that first" >&2
  exit 1
}

run_valgrind() {
  rm -f "$out"/valgrind.*.log
  echo "== the test suite under valgrind (this takes a while)"
  # Under valgrind R's long double arithmetic has only 64 bits, which moves
  # the last bit of some numbers R parses; tests that pin such numbers to
  # their digits know this from QUORRIN_UNDER_VALGRIND.
  if QUORRIN_UNDER_VALGRIND=1 QUORRIN_LIB="$root/.lib" R -d "valgrind --error-exitcode=1 \
      --leak-check=full --errors-for-leak-kinds=definite --track-origins=yes \
      --suppressions=$root/tools/valgrind.supp \
      --log-file=$out/valgrind.%p.log" --vanilla --no-echo --file=tools/test.R \
      > "$out/valgrind-tests.log" 2>&1; then
    tail -n 1 "$out/valgrind-tests.log"
  else
    tail -n 20 "$out/valgrind-tests.log"
    status=1
  fi
  for log in "$out"/valgrind.*.log; do
    grep -h -E "ERROR SUMMARY|definitely lost|indirectly lost" "$log" | sed 's/^==[0-9]*== */  /'
  done
}

run_sanitizers() {
  echo "== Quorrin built with -fsanitize=address,undefined,float-cast-overflow"
  lib="$out/lib-sanitize"
  copy="$out/source"
  rm -rf "$lib" "$copy" "$out"/asan.* "$out"/ubsan.*
  mkdir -p "$lib" "$copy"
  # Built from a copy, so that the checkout's own objects stay plain.
  tar -cf - --exclude=./.git --exclude=./.lib --exclude=./.check-memory --exclude='*.o' \
    --exclude='*.so' . | tar -xf - -C "$copy"
  flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,float-cast-overflow"
  flags="$flags -fno-sanitize-recover=undefined,float-cast-overflow"
  printf 'CXXFLAGS = %s\nCFLAGS = %s\nLDFLAGS = -fsanitize=address,undefined\n' \
    "$flags" "$flags" > "$out/Makevars-sanitize"
  # The test load would need the runtime preloaded; the runs below do that.
  # The packages Quorrin builds against may be in .lib/ alone.
  R_LIBS="$root/.lib${R_LIBS:+:$R_LIBS}" R_MAKEVARS_USER="$out/Makevars-sanitize" R CMD INSTALL --no-test-load --preclean \
    -l "$lib" "$copy" > "$out/sanitize-install.log" 2>&1 || {
    cat "$out/sanitize-install.log"
    status=1
    return
  }
  cxx=$(R CMD config CXX | cut -d ' ' -f 1)
  runtime=$($cxx -print-file-name=libasan.so)
  export LD_PRELOAD="$runtime"
  export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:log_path=$out/asan"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$out/ubsan"
  echo "== the test suite against the sanitizer build"
  if QUORRIN_LIB="$lib" Rscript tools/test.R > "$out/sanitize-tests.log" 2>&1; then
    tail -n 1 "$out/sanitize-tests.log"
  else
    tail -n 20 "$out/sanitize-tests.log"
    status=1
  fi
  echo "== a short fuzz run against the sanitizer build"
  if QUORRIN_LIB="$lib" Rscript tools/fuzz.R --calls=1000 > "$out/sanitize-fuzz.log" 2>&1; then
    sed -n '/^All routines:/,/^$/p' "$out/sanitize-fuzz.log"
  else
    tail -n 40 "$out/sanitize-fuzz.log"
    status=1
  fi
  unset LD_PRELOAD ASAN_OPTIONS UBSAN_OPTIONS
  # A refused allocation (the tests ask R for far more memory than exists)
  # is logged as a warning; errors are what counts.
  reports=$(grep -l -E "ERROR: AddressSanitizer|runtime error:" "$out"/asan.* "$out"/ubsan.* \
    2>/dev/null || true)
  echo "sanitizer error reports: $(echo "$reports" | grep -c .)"
  if [ -n "$reports" ]; then
    echo "$reports" | head -n 3 | xargs head -n 40
    status=1
  fi
}

for step in $steps; do
  case "$step" in
    valgrind) run_valgrind ;;
    sanitizers) run_sanitizers ;;
    *) echo "unknown step: $step (valgrind, sanitizers)" >&2; exit 2 ;;
  esac
done
exit $status
