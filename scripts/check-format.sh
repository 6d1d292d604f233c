#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the tree differs from the project's .clang-format.
set -uo pipefail
cd "$(dirname "$0")/.."
differ=()
while IFS= read -r file; do
  clang-format --style=file "$file" | cmp -s - "$file" || differ+=("$file")
done < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')
if ((${#differ[@]})); then
  printf 'not formatted with clang-format (.clang-format): %s\n' "${differ[@]}"
  echo "fix with: git ls-files '*.cpp' '*.hpp' '*.h' '*.cc' | xargs clang-format -i"
  exit 1
fi
echo "all C++ files follow .clang-format"
