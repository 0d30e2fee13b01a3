#!/usr/bin/env bash
# Installs the pre-commit hook into a throw-away repository that holds the
# two scripts and the house style, then commits a tidy file, a file off the
# style, and checks that a foreign hook is left alone.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
git init -q repo && cd repo
git config user.email test@example.invalid
git config user.name test
mkdir scripts
cp "$source_dir/scripts/check-format.sh" "$source_dir/scripts/install-hooks.sh" scripts/
cp "$source_dir/.clang-format" .
git add . && git commit -q --no-verify -m base

scripts/install-hooks.sh >/dev/null
[[ -x .git/hooks/pre-commit ]] || fail "no executable hook installed"
scripts/install-hooks.sh >/dev/null || fail "installing a second time refused its own hook"

printf 'int Tidy(int a)\n{\n    const int b = a + 1;\n    return b * 2;\n}\n' > tidy.cpp
git add tidy.cpp
git commit -q -m tidy 2>/dev/null || fail "a tidy file was refused"

printf 'int  Messy( ) {return 1;}\n' > messy.cpp
git add messy.cpp
if git commit -q -m messy 2>/dev/null; then fail "a file off the house style was committed"; fi
[[ $(git log --oneline | wc -l) -eq 2 ]] || fail "the refused commit left a commit behind"

git reset -q && rm messy.cpp
printf '#!/bin/sh\nexit 0\n' > .git/hooks/pre-commit
if scripts/install-hooks.sh 2>/dev/null; then fail "a foreign hook was overwritten"; fi
grep -q 'exit 0' .git/hooks/pre-commit || fail "the foreign hook changed"
scripts/install-hooks.sh --force >/dev/null || fail "--force did not replace the foreign hook"
grep -q 'check-format.sh' .git/hooks/pre-commit || fail "--force left the foreign hook"
echo "hooks: installed, tidy commit passes, off-style commit refused, foreign hook kept"
