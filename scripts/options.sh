# What the project's scripts share in reading their command lines; sourced,
# not run. A script sets `name` (for its messages) and `jobs` (its default)
# first, then in its option loop:
#
#   while [ $# -gt 0 ]; do
#     common_option "$@" && { shift "$taken"; continue; }
#     case $1 in ... esac
#   done
#   check_jobs

# -h/--help prints the script's header comment and ends it; -j N or -jN sets
# `jobs`. Succeeds with `taken`, the arguments used, for one of these.
common_option() {
  taken=0
  case $1 in
    -h|--help)
      awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
      exit 0 ;;
    -j)
      [ $# -ge 2 ] || { echo "$name: -j needs a number" >&2; exit 2; }
      jobs=$2 taken=2 ;;
    -j*) jobs=${1#-j} taken=1 ;;
    *) return 1 ;;
  esac
}

# For a script whose only options are these: reads the command line and
# leaves the other arguments in `args`.
common_options_only() {
  args=()
  while [ $# -gt 0 ]; do
    common_option "$@" && { shift "$taken"; continue; }
    case $1 in
      --) shift; args+=("$@"); break ;;
      -*) unknown_option "$1" ;;
      *) args+=("$1"); shift ;;
    esac
  done
  check_jobs
}

# An option that is not the script's own.
unknown_option() {
  echo "$name: unknown option $1 ($0 --help)" >&2
  exit 2
}

check_jobs() {
  case $jobs in
    ''|*[!0-9]*|0) echo "$name: -j takes a whole number above 0, not \"$jobs\"" >&2; exit 2 ;;
  esac
}
