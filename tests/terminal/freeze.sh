# Shared by the terminal tests (sourced, not run).

# Stops novaris-term ($1) between two frames: when its writer thread is not
# inside the write of a frame (the syscalls write and poll, 1 and 7), so
# that the last frame it stamped as shown is whole in the terminal.
freeze() {
  local pid=$1 tries task call
  for tries in $(seq 300); do
    kill -STOP "$pid"
    sleep 0.02
    for task in /proc/"$pid"/task/*; do
      [ "$(cat "$task/comm" 2>/dev/null)" = novaris-writer ] || continue
      call=$(cut -d' ' -f1 "$task/syscall" 2>/dev/null)
      case $call in
        1 | 7 | running | "") ;;
        *) return 0 ;;
      esac
    done
    kill -CONT "$pid"
    sleep 0.0$((RANDOM % 9 + 1))
  done
  return 1
}
