# Sourced by the scripts that run node: puts the project's own Node.js first on PATH where
# scripts/setup.sh brought one (in .tools/node, when the machine's own is too old for the tests).
# The machine's Node.js itself is left as it is.
project_node="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node/bin"
if [[ -x "$project_node/node" ]]; then
  case ":$PATH:" in
    *":$project_node:"*) ;;
    *) export PATH="$project_node:$PATH" ;;
  esac
fi
unset project_node
