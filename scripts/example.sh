# ./run example: one declaration filed end to end with the shipped libraries under Wine, against the filing
# service's side in tests/support/local_services.cpp, with keys and files made on the spot. Then openssl,
# unzip and cmp witness that the service received the very files that were packed.

example_build=build/example
example_password=example # of the client's key store; examples/file_declaration.cpp has it too

# A host path as Wine shows it.
windows_path() {
  local path=${1//\//\\}
  echo "Z:$path"
}

# Keys of the client and the filing service, and of the time-stamp service, whose answers the readers take
# with 1,024-bit keys.
make_keys() {
  cd "$1"
  for who in client service; do
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$who.key" -out "$who.crt" -subj "/CN=example $who" \
      -days 2
    openssl x509 -in "$who.crt" -pubkey -noout >"$who.pub"
  done
  openssl pkcs12 -export -inkey client.key -in client.crt -out client.p12 -passout "pass:$example_password"
  openssl genrsa -out tsa.key 1024
}

# The feedback as the service sends it: zipped, sealed for the client and signed with the service's key.
seal_feedback() {
  cd "$1"
  zip -q -j -X feedback.zip sent/*
  openssl cms -encrypt -binary -aes-256-gcm -outform DER -recip ../keys/client.crt \
    -keyopt rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256 -keyopt rsa_mgf1_md:sha256 \
    -in feedback.zip -out feedback.env
  openssl dgst -sha256 -sign ../keys/service.key -out feedback.sig feedback.zip
}

# The workstation as its user left it: the control's settings name the folder where feedback went before, and
# the last feedback is still there.
prepare_workstation() {
  local work=$1 install=build/wine/drive_c/Program\ Files/palvex/yarnwick
  mkdir -p "$install" "$work/chosen"
  printf '[qelt]\r\nfkPath=%s\\\r\n' "$(windows_path "$work/chosen")" | iconv -f UTF-8 -t GBK >"$install/qelt.ini"
  echo "last month's feedback" >"$work/chosen/sb_tssb.dbf"
  scripts/wine regsvr32 /s "$(windows_path "$PWD/dist/windows/YarnwickNewProj1.ocx")"
}

# Fails unless the two folders hold the same names and each file the same bytes.
same_files() {
  [[ $(cd "$1" && ls) == $(cd "$2" && ls) ]] || return 1
  local name
  for name in "$1"/*; do cmp -s "$name" "$2/${name##*/}" || return 1; done
}

check() {
  local what=$1
  shift
  if ! "$@" >>"$work/witness.log" 2>&1; then
    echo "failed: check: $what (see $work/witness.log)"
    return 1
  fi
  echo "check: $what"
}

# Opens a raw envelope with the service's key and checks the client's signature of it: into $3.
open_as_service() {
  openssl cms -decrypt -binary -inform DER -in "$1" -inkey keys/service.key -recip keys/service.crt -out "$3" &&
    openssl dgst -sha256 -verify keys/client.pub -signature "$2" "$3"
}

# What senddovr posted: the signature (256 bytes, for a 2,048-bit key), then the envelope.
witness_upload() {
  local posted=(received/*.DAT)
  [[ ${#posted[@]} == 1 && -f ${posted[0]} ]] || return 1
  head -c 256 "${posted[0]}" >witness/posted.sig
  tail -c +257 "${posted[0]}" >witness/posted.env
  open_as_service witness/posted.env witness/posted.sig witness/posted.zip &&
    unzip -q witness/posted.zip -d witness/posted && same_files witness/posted declaration
}

witness_check_value() {
  local posted=(received/*.DAT) crc
  crc=$(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "${posted[0]}")
  grep -q "; crc=$crc\$" received/cookie.txt
}

# What request 1101 sent: the container of the package, and the time stamp that the client keeps beside it.
witness_request() {
  local name=WMSB_3301960001_20260515.zip
  open_as_service "received/$name.container.env" "received/$name.container.sig" witness/request.zip &&
    cmp witness/request.zip witness/posted.zip && cmp "received/$name.pem" "upload/$name.pem"
}

example() {
  need_packages "${test_packages[@]}"
  say "building the Windows libraries into dist/windows, and the example from them"
  quietly build_for windows
  quietly cmake --build --preset windows --target desktop_user
  configure linux
  quietly cmake --build --preset linux --target local_services
  # The example sees dist/windows alone, as an integrator's copy of it would.
  quietly cmake -S examples -B "$example_build" -G Ninja --toolchain "$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
    -DYARNWICK_DIST="$PWD/dist/windows"
  quietly cmake --build "$example_build"
  cp dist/windows/*.dll "$example_build/"
  start_wine

  work=$PWD/$example_build/work
  rm -rf "$work"
  mkdir -p "$work/keys" "$work/witness"
  quietly make_keys "$work/keys"
  quietly build/linux/bin/local_services prepare "$work"
  quietly seal_feedback "$work/feedback"
  quietly prepare_workstation "$work"

  # The services and the user end when their input does, and so with this script at the latest.
  local root=$PWD ports status=0 services_input user_input user_pid waited=0
  coproc services { exec build/linux/bin/local_services serve "$work" 2>>"$work/services.log"; }
  services_input=${services[1]}
  read -r -t 60 ports <&"${services[0]}" || die "the local services did not start: see $work/services.log"
  [[ $ports =~ ^upload=([0-9]+)\ time-stamps=([0-9]+)\ dispatcher=([0-9]+)$ ]] || die "services said '$ports'"
  # What Wine itself has to say goes to wine.log.
  exec {user_input}> >(cd "$work" && exec "$root/scripts/wine" "$root/build/windows/bin/desktop_user.exe" \
    2>>wine.log)
  user_pid=$!
  until [[ -f $work/user.ready ]]; do
    ((waited++ < 600)) || die "the desktop user did not start"
    sleep 0.1
  done

  echo "work folder: $work"
  (cd "$work" && "$root/scripts/wine" "$root/$example_build/file_declaration.exe" "$(windows_path "$work")" \
    "http://127.0.0.1:${BASH_REMATCH[1]}/qelt/uploadfile.jsp" "http://127.0.0.1:${BASH_REMATCH[2]}/tsa" \
    "${BASH_REMATCH[3]}" 2>>wine.log) || status=1
  # The page's script, on a control of its own.
  ((status != 0)) || (cd "$work" && "$root/scripts/wine" cscript //nologo \
    "$(windows_path "$root/examples/filing_page_cscript.js")" "$(windows_path "$work/declaration")" 20260515 \
    2>>wine.log) || status=1
  exec {user_input}>&-
  wait "$user_pid" || { echo "failed: a box told the user of a failure"; status=1; }
  exec {services_input}>&-
  wait "$services_PID" || true

  if ((status == 0)); then
    (
      cd "$work"
      check "the DBF files that senddovr posted are those of the declaration folder, byte for byte" witness_upload &&
        check "the check value of the upload is the CRC-32 of what was posted" witness_check_value &&
        check "request 1101 sent the same package, and the time stamp that stays beside it" witness_request &&
        check "the feedback files that sbfk unpacked are those that the service sent" \
          same_files chosen feedback/sent
    ) || status=1
  fi
  echo "files: $work"
  return "$status"
}
