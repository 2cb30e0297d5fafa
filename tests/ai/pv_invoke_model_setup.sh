#!/usr/bin/env bash
# The model-server rows through the headless driver: events printed before the reply, the
# installed program found, a refused name, a server that is not there.
set -euo pipefail
invoke="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/share/Programs/Ollama"
printf '#!/bin/sh\nexit 0\n' > "$home/share/Programs/Ollama/ollama"
chmod 700 "$home/share/Programs/Ollama/ollama"
# Port 9 (discard) is closed on loopback here: connections are refused at once.
out="$(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/share" PV_MODEL_SERVER="http://127.0.0.1:9" \
  "$invoke" <<'REQ'
{"cmd":"install_ollama"}
{"cmd":"check_ollama"}
{"cmd":"pull_ollama_model","args":{"model":"-rf"}}
{"cmd":"pull_ollama_model","args":{}}
{"cmd":"is_setup_complete"}
REQ
)"
expected='{"event":"ollama_progress","payload":{"message":"Ollama already installed","percent":100,"stage":"done"}}
{"ok":null}
{"ok":{"models":[],"running":false}}
{"err":"The model name \"-rf\" is refused: it may not begin with \"-\""}
{"err":"invalid args `model` for command `pull_ollama_model`: command pull_ollama_model missing required key model"}
{"ok":true}'
if [ "$out" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$out") || true
  exit 1
fi
