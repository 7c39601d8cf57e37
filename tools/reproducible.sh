# shellcheck shell=bash
# Packing files so that the same files give the same archive bytes on any
# machine: every time is the commit's, the names are in a fixed order, the
# modes are 644 (755 for programs), the owner is root, and the compression's
# settings are fixed. Sourced by windows.sh and release.sh.

# The time every file in an archive gets: SOURCE_DATE_EPOCH when it is set,
# else the commit's time, else (an unpacked source archive, whose files all
# have the commit's time) CMakeLists.txt's.
source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  elif ! git log -1 --format=%ct 2>/dev/null; then
    stat -c %Y CMakeLists.txt
  fi
}

# stage_files DIR SOURCE:NAME...: copies each SOURCE to DIR/NAME, then gives
# every file and folder in DIR the fixed time and mode.
stage_files() {
  local dir=$1 pair
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  for pair in "$@"; do
    mkdir -p "$dir/$(dirname "${pair#*:}")"
    cp "${pair%%:*}" "$dir/${pair#*:}"
  done
  fix_times_and_modes "$dir"
}

fix_times_and_modes() {
  local epoch
  epoch=$(source_date_epoch)
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -perm /111 -exec chmod 755 {} +
  find "$1" -type f ! -perm /111 -exec chmod 644 {} +
  find "$1" -exec touch -h -d "@$epoch" {} +
}

# pack_zip ZIP DIR: a zip of DIR's files (not DIR itself), names sorted,
# without folder entries or extra fields (zip -X: no Unix owners or extra
# times), each entry's DOS time the fixed time read in UTC.
pack_zip() {
  local zip dir=$2
  zip=$(realpath -m "$1")
  rm -f "$zip"
  (cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
     TZ=UTC0 zip -q -X -D -9 "$zip" -@)
}

# pack_tar_gz ARCHIVE DIR: a gzipped tar of DIR (the folder's own name
# first in every path), names sorted, owned by root, the fixed time, and gzip
# without a name or time of its own.
pack_tar_gz() {
  local archive=$1 dir=$2 epoch
  epoch=$(source_date_epoch)
  (cd "$(dirname "$dir")" &&
     tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu \
       -cf - "$(basename "$dir")") | gzip -9n >"$archive"
}
