# Sourced inside a private mount namespace (after `mount --make-rprivate /`): gives it a /tmp of
# its own, a fresh tmpfs, so that whatever the tests and the program leave there (homes, X locks
# and sockets, scratch files) goes with the namespace and never meets another run's. Each folder
# named (the working tree, say) that lies under the real /tmp stays reachable at its own path,
# with whatever is mounted below it (a small file system for a test to fill, say).
# Usage: private_tmp FOLDER...
private_tmp() {
  # The real /tmp is kept in sight under a mount of the namespace's own while the new one goes on.
  [ -d /mnt ] || mkdir /mnt
  mount -t tmpfs -o mode=0700 tmpfs /mnt
  mkdir /mnt/real-tmp
  mount --rbind /tmp /mnt/real-tmp
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  for kept in "$@"; do
    case "$kept" in
      /tmp/*)
        mkdir -p "$kept"
        # A folder already reached through one named before it (the same, or one above it) lies
        # on another device than the new /tmp, and is not mounted over a second time.
        if [ "$(stat -c %d "$kept")" = "$(stat -c %d /tmp)" ]; then
          mount --rbind "/mnt/real-tmp/${kept#/tmp/}" "$kept"
        fi
        ;;
    esac
  done
}
