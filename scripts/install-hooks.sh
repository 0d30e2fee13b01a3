#!/usr/bin/env bash
# Installs a pre-commit hook into this clone that runs scripts/check-format.sh
# and refuses the commit when a C++ file is off the house style. Run it once
# after cloning; `git commit --no-verify` skips the hook for one commit.
# A hook of your own that is already there is kept: the script says so and
# stops, unless you give --force.
set -euo pipefail
cd "$(dirname "$0")/.."
hooks=$(git rev-parse --git-path hooks)
configured=$(git config --get core.hooksPath || true)
[[ -n $configured ]] && hooks=$configured
hook="$hooks/pre-commit"
marker="# tikarem pre-commit hook"
if [[ -e $hook && ${1:-} != --force ]] && ! grep -qF "$marker" "$hook"; then
  echo "install-hooks: $hook is there already and is not ours; left alone (--force replaces it)" >&2
  exit 1
fi
mkdir -p "$hooks"
cat > "$hook" <<'HOOK'
#!/usr/bin/env bash
# tikarem pre-commit hook
# Installed by scripts/install-hooks.sh: the house style's check.
root=$(git rev-parse --show-toplevel)
exec "$root/scripts/check-format.sh"
HOOK
chmod +x "$hook"
echo "install-hooks: $hook runs scripts/check-format.sh before every commit"
