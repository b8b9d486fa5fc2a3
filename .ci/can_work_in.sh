# can_work_in DIR [RUNNER...]: whether the account RUNNER runs commands as (this one without a
# RUNNER) can work in DIR: reach it by its absolute path, as the build does, and write there.
# `test -w .` alone says yes in a folder already entered whose parent that account cannot enter.
can_work_in() {
  local dir=$1
  shift
  "$@" sh -c 'cd "$1" 2>/dev/null && test -w .' can_work_in "$dir"
}
