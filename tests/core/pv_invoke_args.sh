#!/usr/bin/env bash
# The headless driver end to end: replies in order, argument errors of synchronous commands,
# the configuration commands, and unknown names.
set -euo pipefail
invoke="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
out="$(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/share" "$invoke" <<'REQ'
{"cmd":"get_processing_status","args":{}}
{"cmd":"load_config","args":{}}
{"cmd":"is_setup_complete"}
{"cmd":"save_ai_connections","args":{}}
{"cmd":"save_ai_connections","args":{"connections":{"id":"x"}}}
{"cmd":"save_config","args":{"workerUrl":"u","workerSecret":null}}
{"cmd":"save_config","args":{"workerUrl":"u","workerSecret":"s","analyticsEnabled":"no"}}
{"cmd":"save_ai_connections","args":{"connections":[{"id":"a","name":"N","provider":"ollama","model":"m","api_key":"k","enabled":true,"use_for_vision":false},{"id":"b"}]}}
{"cmd":"load_ai_connections"}
{"cmd":"mark_setup_complete"}
{"cmd":"is_setup_complete"}
{"cmd":"load_config"}
{"cmd":"get_Frame","args":{}}
REQ
)"
expected='{"ok":false}
{"ok":null}
{"ok":false}
{"err":"invalid args `connections` for command `save_ai_connections`: command save_ai_connections missing required key connections"}
{"err":"invalid args `connections` for command `save_ai_connections`: invalid type: map, expected a sequence"}
{"err":"invalid args `workerSecret` for command `save_config`: invalid type: null, expected a string"}
{"err":"invalid args `analyticsEnabled` for command `save_config`: invalid type: string \"no\", expected a boolean"}
{"ok":null}
{"ok":[{"api_key":"k","enabled":true,"id":"a","model":"m","name":"N","provider":"ollama"}]}
{"ok":null}
{"ok":true}
{"ok":{"worker_url":"","worker_secret":"","install_id":null,"analytics_enabled":null,"ai_connections":[{"id":"a","name":"N","provider":"ollama","model":"m","api_key":"k","enabled":true}],"setup_complete":true}}
{"err":"Command get_Frame not found"}'
if [ "$out" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$out") || true
  exit 1
fi
grep -q '"api_key": "pvsec1:' "$home/Parvolin/config.json"
[ "$(stat -c %a "$home/Parvolin")" = 700 ]
[ "$(stat -c %a "$home/Parvolin/config.json")" = 600 ]
# Arguments nested far deeper than any request of ours are refused as an invalid request, not a
# crash; the stored connections stay, and the driver answers the next line.
opens="$(printf '%*s' 110000 '' | tr ' ' '[')"
closes="$(printf '%*s' 110000 '' | tr ' ' ']')"
deep="{\"cmd\":\"save_ai_connections\",\"args\":{\"connections\":[$opens$closes]}}"
out="$(printf '%s\n{"cmd":"load_ai_connections"}\n' "$deep" | HOME="$home" XDG_CONFIG_HOME="$home/.config" "$invoke")"
[ "$out" = '{"err":"invalid request: nesting deeper than 128 levels at line 1 column 178"}
{"ok":[{"api_key":"k","enabled":true,"id":"a","model":"m","name":"N","provider":"ollama"}]}' ] ||
  { echo "deep request: $out"; exit 1; }
echo "pv-invoke: all replies as expected"
