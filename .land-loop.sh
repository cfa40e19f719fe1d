#!/bin/bash
# merge main, build, test, land; stop on any conflict or failure
cd /work/wt26 || exit 1
export CCACHE_BASEDIR=/work CCACHE_DIR=/work/.ccache CCACHE_NOHASHDIR=1
for i in 1 2 3 4; do
  if ! git merge main -m "Merge main into issue-26" >/tmp/wt26-merge.log 2>&1; then echo "MERGE CONFLICT"; tail -5 /tmp/wt26-merge.log; exit 1; fi
  cmake --build build -j3 >/tmp/wt26-build.log 2>&1 || { echo "BUILD FAILED"; grep -E "error" /tmp/wt26-build.log | head -20; exit 1; }
  ctest --test-dir build -j4 -LE vm >/tmp/wt26-test.log 2>&1 || { echo "TESTS FAILED"; grep -E "\*\*\*Failed|\(Failed\)|tests failed" /tmp/wt26-test.log | head -20; exit 1; }
  if /work/land.sh issue-26; then exit 0; fi
done
exit 1
