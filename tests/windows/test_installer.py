"""The Windows installer under Wine: orvane.msi installed per machine and per user, with its
files, Start-menu shortcut, link scheme and uninstall entry; a link opened through the shell
reaching the installed program; a newer version replacing it, an older one refused; removal
leaving nothing; and the signatures that a certificate of the tests' own makes.

Run by tests/windows/run-installer.sh, which provides the display, a Wine prefix of these tests'
own and these environment variables: ORVANE_BUILD (the Windows build folder, with the installer
that scripts/windows.sh made in installer/), ORVANE_SOURCE (the source tree) and WINE.

What Wine 8 does differently from Windows, and so what these tests expect of it: it knows no
MSIINSTALLPERUSER, so a per-user install is asked for here in the older form, an empty ALLUSERS
(which Windows honours too); it puts the shortcut of a per-machine install in the user's Start
menu; it writes every uninstall entry under HKLM and gives it no DisplayIcon, keeping the
product's icon in the installer's own product key instead.
"""

import collections
import http.server
import json
import os
import pathlib
import shlex
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from wine_world import (BUILD, DRIVE_C, PATIENCE, PREFIX, USER, WINE, wait_for, windows_path,
                        xdotool)

SOURCE = pathlib.Path(os.environ["ORVANE_SOURCE"])
TMP = pathlib.Path(os.environ.get("TMPDIR", "/tmp"))
SHIPPED = BUILD / "installer" / "files"
PACKAGE = BUILD / "installer" / "orvane.msi"
LINK = "orvane-desktop:/app/matters/42"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
DOWNGRADE = "A newer version of ORVANE is already installed."
DOWNGRADE_MESSAGE = DOWNGRADE + " Remove it first to install this older version."


def wine(*args):
    # Through files, not pipes: a Wine service started on the way would hold a pipe open.
    with tempfile.TemporaryFile(mode="w+", errors="replace") as out:
        run = subprocess.run([WINE, *args], stdout=out, stderr=subprocess.DEVNULL,
                             timeout=PATIENCE * 2)
        out.seek(0)
        return run.returncode, out.read()


def msiexec(*args):
    """msiexec with a verbose log; the exit status and the log's text."""
    log = TMP / "msiexec.log"
    log.unlink(missing_ok=True)
    status, _ = wine("msiexec", *args, "/qn", "/l*v", windows_path(log))
    return status, log.read_text(errors="replace") if log.exists() else ""


def registry(key):
    """The values of a registry key, or None when there is no such key."""
    status, out = wine("reg", "query", key)
    if status != 0:
        return None
    values = {}
    for line in out.splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) > 2 else ""
    return values


def probe(*args):
    status, out = wine(str(BUILD / "orvane_wine_probe.exe"), *args)
    lines = out.strip().splitlines()
    return json.loads(lines[-1]) if status == 0 and lines else None


def package_property(package, name):
    rows = subprocess.run(["msiinfo", "export", str(package), "Property"], capture_output=True,
                          text=True, check=True).stdout.splitlines()
    return next(r.split("\t", 1)[1] for r in rows if r.startswith(name + "\t"))


def packed(code):
    """A product code as Windows Installer's own keys name it."""
    hex_digits = code.strip("{}").replace("-", "")
    reverse = hex_digits[7::-1] + hex_digits[11:7:-1] + hex_digits[15:11:-1]
    return reverse + "".join(hex_digits[i + 1] + hex_digits[i] for i in range(16, 32, 2))


def shortcut_target(lnk):
    """The target a shell link's LinkInfo names, and whether it is an advertised shortcut."""
    data = lnk.read_bytes()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # an item list before the link information
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if not flags & 0x2:
        return None, bool(flags & 0x1000)
    base = at + struct.unpack_from("<I", data, at + 16)[0]
    target = data[base:data.index(b"\0", base)].decode("latin-1")
    return target, bool(flags & 0x1000)


def build_package(out, version=None, environment=None):
    arguments = ["bash", str(SOURCE / "scripts" / "windows-msi.sh"), str(BUILD), str(out)]
    if version:
        arguments.append(version)
    env = {k: v for k, v in os.environ.items() if not k.startswith("ORVANE_SIGNING_")}
    env.update(environment or {})
    run = subprocess.run(arguments, capture_output=True, text=True, env=env, timeout=PATIENCE)
    if run.returncode != 0:
        raise AssertionError("windows-msi.sh failed: " + run.stderr)
    return out / "orvane.msi", run.stdout


def prefix_processes(name):
    """This prefix's processes running the named executable: pid and arguments."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environment = (entry / "environ").read_bytes().split(b"\0")
            arguments = (entry / "cmdline").read_bytes().decode(errors="replace").split("\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + str(PREFIX)).encode() not in environment:
            continue
        if arguments and arguments[0].lower().endswith("\\" + name):
            while arguments and arguments[-1] == "":
                arguments.pop()
            found.append((int(entry.name), arguments))
    return found


# An install context: msiexec's options for it, the registry root its keys go under, the
# program's folder, the Start-menu folder Wine puts its shortcut in, and where Windows Installer
# keeps the product's own registration.
Context = collections.namedtuple("Context", "options root folder start_menu products")

MACHINE = Context([], "HKLM", DRIVE_C / "Program Files" / "ORVANE",
                  USER / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
                  r"HKLM\Software\Classes\Installer\Products")
USER_CONTEXT = Context(["ALLUSERS="], "HKCU",
                       USER / "AppData/Local/Programs/ORVANE",
                       USER / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
                       r"HKCU\Software\Microsoft\Installer\Products")
START_MENUS = [USER / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
               DRIVE_C / "ProgramData/Microsoft/Windows/Start Menu/Programs"]


def setUpModule():
    global OLDER, NEWER
    OLDER, _ = build_package(TMP / "older", "0.9.0")
    NEWER, _ = build_package(TMP / "newer", "1.0.1")


class InstallerTest(unittest.TestCase):
    def setUp(self):
        # Whatever a failed test left installed goes, so that the next starts from nothing.
        def remove_all():
            for package in (NEWER, PACKAGE, OLDER):
                wine("msiexec", "/x", package_property(package, "ProductCode"), "/qn")
        self.addCleanup(remove_all)

    def check_installed(self, context, package, version):
        folder = context.folder
        for name in ["orvane.exe", "WebView2Loader.dll", "WebView2-LICENSE.txt",
                     "WebView2-NOTICE.txt"]:
            self.assertEqual((folder / name).read_bytes(),
                             (package.parent / "files" / name).read_bytes(), name)
        exe = "C:\\" + str(folder.relative_to(DRIVE_C) / "orvane.exe").replace("/", "\\")

        # The Start-menu entry: one shortcut, straight to the program. (Wine makes a plain link
        # of an advertised shortcut too; that it is not one is read from the package, below.)
        shortcuts = [m / "ORVANE.lnk" for m in START_MENUS if (m / "ORVANE.lnk").exists()]
        self.assertEqual(shortcuts, [context.start_menu / "ORVANE.lnk"])
        target, advertised = shortcut_target(shortcuts[0])
        self.assertEqual(target.lower(), exe.lower())
        self.assertFalse(advertised)

        # The link scheme, in the install's own part of the registry and nowhere else.
        scheme = context.root + r"\Software\Classes\orvane-desktop"
        self.assertEqual(registry(scheme), {"(Default)": "URL:ORVANE link", "URL Protocol": ""})
        self.assertEqual(registry(scheme + r"\DefaultIcon"), {"(Default)": f'"{exe}",0'})
        self.assertEqual(registry(scheme + r"\shell\open\command"),
                         {"(Default)": f'"{exe}" "%1"'})
        other = "HKCU" if context.root == "HKLM" else "HKLM"
        self.assertIsNone(registry(other + r"\Software\Classes\orvane-desktop"))

        # The uninstall entry, with the publisher, and the product's icon where the entry takes
        # it from.
        code = package_property(package, "ProductCode")
        entry = registry("HKLM\\" + UNINSTALL + "\\" + code)
        self.assertIsNotNone(entry)
        self.assertEqual((entry["DisplayName"], entry["Publisher"], entry["DisplayVersion"]),
                         ("ORVANE", "brevonco", version))
        self.assertEqual(entry["UninstallString"], "MsiExec.exe /X" + code)
        icon = registry(context.products + "\\" + packed(code))["ProductIcon"]
        self.assertTrue(icon.endswith(code + "\\orvane.ico"), icon)
        icon_file = DRIVE_C / icon[3:].replace("\\", "/")
        self.assertEqual(icon_file.read_bytes(),
                         (SOURCE / "resources/windows/orvane.ico").read_bytes())
        return exe, icon_file

    def check_link_reaches_the_program(self, context, exe):
        if context.root == "HKLM":
            status, _ = wine("start", LINK)
            self.assertEqual(status, 0)
        else:
            # Wine's shell looks for link schemes in HKLM's classes only, never in the user's
            # own (HKCU\Software\Classes, which Windows reads first): the command that the
            # registration names is started here as the shell would start it.
            command = registry(r"HKCU\Software\Classes\orvane-desktop\shell\open\command")
            arguments = shlex.split(command["(Default)"].replace("\\", "/"))
            self.assertEqual(arguments[1:], ["%1"])
            launched = subprocess.Popen([WINE, arguments[0].replace("/", "\\"), LINK],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(launched.wait)
        # Without the WebView2 runtime the installed program tells the user so and waits for
        # an answer: it ran, from where it was installed, with exactly the address of the link.
        box = wait_for(lambda: probe("message-box"), "the program's message")
        self.assertEqual(box["title"], "ORVANE")
        self.assertIn("needs the Microsoft Edge WebView2 Runtime", box["text"])
        programs = prefix_processes("orvane.exe")
        self.assertEqual([arguments for _, arguments in programs], [[exe, LINK]])
        for pid, _ in programs:
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: not prefix_processes("orvane.exe"), "the program ended")

    def check_removed(self, context, codes, icon_file):
        self.assertFalse(context.folder.exists())
        self.assertFalse(icon_file.parent.exists())
        for menu in START_MENUS:
            self.assertFalse((menu / "ORVANE.lnk").exists())
        for root in ("HKLM", "HKCU"):
            self.assertIsNone(registry(root + r"\Software\Classes\orvane-desktop"))
            self.assertIsNone(registry(root + r"\Software\brevonco"))
        for code in codes:
            self.assertIsNone(registry("HKLM\\" + UNINSTALL + "\\" + code))
            self.assertIsNone(registry(context.products + "\\" + packed(code)))

    def install_upgrade_refuse_remove(self, context):
        options = context.options
        status, log = msiexec("/i", windows_path(PACKAGE), *options)
        self.assertEqual(status, 0, log[-2000:])
        exe, _ = self.check_installed(context, PACKAGE, "1.0.0")
        self.check_link_reaches_the_program(context, exe)

        # A newer version replaces it: one product left, the newer.
        status, log = msiexec("/i", windows_path(NEWER), *options)
        self.assertEqual(status, 0, log[-2000:])
        _, icon_file = self.check_installed(context, NEWER, "1.0.1")
        self.assertIsNone(registry("HKLM\\" + UNINSTALL + "\\"
                                   + package_property(PACKAGE, "ProductCode")))

        # An older one is refused, with words that say why, and the newer stays as it was. With
        # the basic interface, so that the user's message shows (a silent install only logs it).
        refused = subprocess.Popen([WINE, "msiexec", "/i", windows_path(OLDER), *options, "/qb"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: refused.poll() is None and refused.kill())
        box = wait_for(lambda: probe("message-box"), "the installer's message")
        self.assertEqual((box["title"], box["text"]), ("Install Failed", DOWNGRADE_MESSAGE))
        window = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^Install Failed$"),
                          "the message on the display")[0]
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "Return")
        # ERROR_INSTALL_FAILURE, 1603, as much of it as a Unix exit status holds.
        self.assertEqual(refused.wait(timeout=PATIENCE), 1603 % 256)
        self.check_installed(context, NEWER, "1.0.1")
        self.assertIsNone(registry("HKLM\\" + UNINSTALL + "\\"
                                   + package_property(OLDER, "ProductCode")))

        status, log = msiexec("/x", windows_path(NEWER), *options)
        self.assertEqual(status, 0, log[-2000:])
        self.check_removed(context, [package_property(p, "ProductCode")
                                     for p in (PACKAGE, NEWER, OLDER)], icon_file)

    def test_per_machine(self):
        self.install_upgrade_refuse_remove(MACHINE)

    def test_per_user(self):
        self.install_upgrade_refuse_remove(USER_CONTEXT)


def make_certificate(folder, name, *extensions):
    """A throwaway self-signed certificate and its key, made for this run only."""
    folder.mkdir(parents=True, exist_ok=True)
    key, cert = folder / (name + ".key"), folder / (name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=ORVANE test " + name, "-keyout", str(key), "-out", str(cert),
                    *extensions], check=True, capture_output=True)
    return key, cert


class TimestampService:
    """An RFC 3161 timestamp service on a port of the loopback interface, answering with
    openssl's own timestamp authority and a certificate of its own."""

    def __init__(self, folder):
        self.key, self.cert = make_certificate(
            folder, "timestamps", "-addext", "extendedKeyUsage=critical,timeStamping")
        (folder / "serial").write_text("01\n")
        config = folder / "tsa.cnf"
        config.write_text("[ tsa ]\ndefault_tsa = here\n[ here ]\n"
                          f"serial = {folder / 'serial'}\ncrypto_device = builtin\n"
                          "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                          "digests = sha256, sha384, sha512, sha1\ness_cert_id_alg = sha256\n")
        self.requests = 0
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = folder / "query.tsq"
                query.write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
                reply = folder / "reply.tsr"
                subprocess.run(["openssl", "ts", "-reply", "-config", str(config), "-queryfile",
                                str(query), "-inkey", str(service.key), "-signer",
                                str(service.cert), "-out", str(reply)], capture_output=True)
                data = reply.read_bytes()
                service.requests += 1
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class PackageTest(unittest.TestCase):
    def sign(self, name, extra=None):
        """A package signed with a certificate made now: the certificate, the package and the
        program inside it."""
        key, cert = make_certificate(TMP / name, "signing")
        pfx = TMP / name / "signing.pfx"
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(key), "-in", str(cert),
                        "-passout", "pass:throwaway pass", "-out", str(pfx)], check=True,
                       capture_output=True)
        package, said = build_package(TMP / name / "out", environment={
            "ORVANE_SIGNING_PFX": str(pfx), "ORVANE_SIGNING_PASSWORD": "throwaway pass",
            **(extra or {})})
        self.assertIn("signed", said)
        self.assertNotIn("UNSIGNED", said)
        return cert, package, TMP / name / "out" / "files" / "orvane.exe"

    @staticmethod
    def verify(path, cert, *options):
        run = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), *options,
                              "-in", str(path)], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_signed_with_a_certificate_and_a_changed_byte_fails(self):
        cert, package, exe = self.sign("signed")
        for path in (exe, package):
            status, out = self.verify(path, cert)
            self.assertEqual(status, 0, out)
            self.assertIn("SHA256", out.upper())
            self.assertIn("CN=ORVANE test signing", out)
            self.assertNotIn("Timestamp Server Signature verification", out)

        # The signed program is the one the package holds.
        extracted = TMP / "extracted"
        extracted.mkdir()
        subprocess.run(["msiextract", "-C", str(extracted), str(package)], check=True,
                       capture_output=True)
        inside = next(extracted.rglob("orvane.exe"))
        self.assertEqual(inside.read_bytes(), exe.read_bytes())

        # One changed byte: in the program's code, and in the text of the package's tables.
        for path, where in ((exe, lambda data: len(data) // 2),
                            (package, lambda data: data.index(DOWNGRADE.encode()))):
            data = bytearray(path.read_bytes())
            data[where(data)] ^= 0x01
            changed = TMP / ("changed-" + path.name)
            changed.write_bytes(data)
            self.assertNotEqual(self.verify(changed, cert)[0], 0, path.name)

    def test_timestamped_when_a_timestamp_service_is_given(self):
        service = TimestampService(TMP / "timestamps")
        self.addCleanup(service.close)
        cert, package, exe = self.sign("stamped", {"ORVANE_SIGNING_TIMESTAMP_URL": service.url})
        # One timestamp for the program, one for the package.
        self.assertEqual(service.requests, 2)
        for path in (exe, package):
            status, out = self.verify(path, cert, "-TSA-CAfile", str(service.cert))
            self.assertEqual(status, 0, out)
            self.assertIn("Timestamp Server Signature verification: ok", out)
            self.assertIn("CN=ORVANE test timestamps", out)

    def test_half_a_signing_setting_is_refused(self):
        keys = TMP / "half"
        keys.mkdir()
        (keys / "signing.pfx").write_bytes(b"")
        cases = [({"ORVANE_SIGNING_PFX": str(keys / "signing.pfx")},
                  "ORVANE_SIGNING_PFX is set but ORVANE_SIGNING_PASSWORD is not"),
                 ({"ORVANE_SIGNING_PASSWORD": "secret"},
                  "ORVANE_SIGNING_PASSWORD is set but ORVANE_SIGNING_PFX is not"),
                 ({"ORVANE_SIGNING_PFX": str(keys / "missing.pfx"),
                   "ORVANE_SIGNING_PASSWORD": "secret"},
                  "cannot read the certificate ORVANE_SIGNING_PFX names")]
        for environment, message in cases:
            with self.subTest(message):
                out = keys / "out"
                with self.assertRaises(AssertionError) as failed:
                    build_package(out, environment=environment)
                self.assertIn(message, str(failed.exception))
                # Nothing half made is left to be taken for an unsigned package.
                self.assertFalse((out / "orvane.msi").exists())

    def test_unsigned_build_says_so(self):
        package, said = build_package(TMP / "unsigned")
        self.assertIn("UNSIGNED", said)
        for path in (package, TMP / "unsigned" / "files" / "orvane.exe"):
            run = subprocess.run(["osslsigncode", "verify", "-in", str(path)],
                                 capture_output=True)
            self.assertNotEqual(run.returncode, 0)

    def test_two_builds_make_the_same_bytes(self):
        first, _ = build_package(TMP / "first")
        # A second later: nothing of the clock may reach the package.
        time.sleep(1.1)
        second, _ = build_package(TMP / "second")
        self.assertEqual(first.read_bytes(), second.read_bytes())
        summary = subprocess.run(["msiinfo", "suminfo", str(first)], capture_output=True,
                                 text=True, check=True).stdout
        self.assertIn("Template: x64;1033", summary)
        # The executable's header carries the package's time, not the build's.
        image = (SHIPPED / "orvane.exe").read_bytes()
        header = struct.unpack_from("<I", image, 0x3C)[0]
        stamp = struct.unpack_from("<I", image, header + 8)[0]
        epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["dpkg-parsechangelog", "-l", str(SOURCE / "resources/debian/changelog"), "-S",
             "Timestamp"], capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(stamp, int(epoch))

    def test_shortcut_is_not_advertised_and_carries_the_application_identity(self):
        # Wine keeps no property store on its shortcuts and writes advertised ones as plain
        # links, so both are read from the package: the rows that Windows Installer applies when
        # it makes the shortcut. A target that names the file, not a feature, is what makes a
        # shortcut not advertised.
        rows = subprocess.run(["msiinfo", "export", str(PACKAGE), "MsiShortcutProperty"],
                              capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertIn("StartMenuAppUserModelID\tStartMenuShortcut\tSystem.AppUserModel.ID\t"
                      "com.brevonco.orvane", rows)
        shortcut = subprocess.run(["msiinfo", "export", str(PACKAGE), "Shortcut"],
                                  capture_output=True, text=True, check=True).stdout
        self.assertIn("StartMenuShortcut\tProgramMenuFolder\tORVANE\tStartMenuEntry\t"
                      "[INSTALLDIR]orvane.exe", shortcut)


if __name__ == "__main__":
    unittest.main()
