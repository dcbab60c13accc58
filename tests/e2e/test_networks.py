import base64
import os
import select
import shutil
import socket
import subprocess
import tempfile
import threading

from harness import WORK, ClientTest, Screenshot, Service, run, wait_until
from test_recovery import refused_certificate
from test_sign_in_box import answer_box

HOST = os.environ.get("ORVANE_APP_HOST", "")
# The offline page's button; the service's test page has nothing of that colour.
BUTTON = "005032"


class HostsFile:
    """Replaces the namespace's /etc/hosts for one test; the original comes back afterwards."""

    def __init__(self, test, lines):
        with open("/etc/hosts") as f:
            original = f.read()
        test.addCleanup(self.write, original)
        kept = [line for line in original.splitlines() if HOST not in line.split()[1:]]
        self.write("\n".join(lines + kept) + "\n")

    @staticmethod
    def write(text):
        with open("/etc/hosts", "w") as f:
            f.write(text)


def proxy_authorizations(head):
    """The Proxy-Authorization values of a request's head."""
    lines = head.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")[1:]
    return [value.strip() for name, _, value in (line.partition(":") for line in lines)
            if name.strip().lower() == "proxy-authorization"]


class ConnectProxy:
    """An HTTP proxy that answers CONNECT only, and connects every tunnel to the stand-in service
    whatever the name asked for: the one way to the service in a network without a direct route.
    With `credentials` (user, password) it first wants them, by HTTP Basic for `realm`."""

    def __init__(self, test, address=("127.0.0.1", 3128), credentials=None, realm="Office proxy"):
        self.tunnels = []
        self.refused = 0
        self.authorization = None
        if credentials:
            token = base64.b64encode(":".join(credentials).encode()).decode()
            self.authorization = f"Basic {token}"
        self.realm = realm
        self.listener = socket.create_server(address)
        test.addCleanup(self.close)
        threading.Thread(target=self.serve, daemon=True).start()

    def close(self):
        # A socket closed while a thread waits in accept() keeps listening until the wait ends:
        # the next test's proxy could not take the port. Shutting it down ends the wait.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.tunnel, args=(client,), daemon=True).start()

    def tunnel(self, client):
        with client:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = client.recv(4096)
                if not chunk:
                    return
                head += chunk
            request = head.split(b"\r\n", 1)[0].decode("latin-1").split()
            if len(request) < 2 or request[0] != "CONNECT":
                client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            if self.authorization and self.authorization not in proxy_authorizations(head):
                self.refused += 1
                client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                               b'Proxy-Authenticate: Basic realm="' + self.realm.encode() +
                               b'"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n')
                return
            self.tunnels.append(request[1])
            try:
                upstream = socket.create_connection(("127.0.0.1", 443), timeout=5)
            except OSError:
                client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            with upstream:
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                ends = [client, upstream]
                while True:
                    ready, _, _ = select.select(ends, [], [], 30)
                    if not ready:
                        return
                    for end in ready:
                        data = end.recv(65536)
                        if not data:
                            return
                        (upstream if end is client else client).sendall(data)


class NetworksTest(ClientTest):
    """Networks on which the service works although not every road to it does: the start-up check
    must take the engine's road and open the application, never the offline page on the way."""

    def opens_the_app_and_never_the_offline_page(self, client):
        seen_offline = []

        def loaded():
            window = client.windows()
            if window:
                x, y, w, h = client.geometry(window[0])
                box = Screenshot().find(BUTTON, (x + w // 4, y + h // 4, w // 2, h // 2))
                if box:
                    seen_offline.append(box)
            return self.service.beacons("load") or None

        wait_until(loaded, 30, "the application to load", interval=0.2)
        self.assertEqual(seen_offline, [], "the offline page was shown on the way")
        self.assertEqual(self.service.wait_request("/app")["query"], "")

    def dual_stack_name(self):
        # GIO's resolver gives IPv6 answers only where an address besides ::1 is configured.
        subprocess.run(["ip", "addr", "add", "::2/128", "dev", "lo"], check=True)
        self.addCleanup(subprocess.run, ["ip", "addr", "del", "::2/128", "dev", "lo"])
        HostsFile(self, [f"::1 {HOST}", f"127.0.0.1 {HOST}"])

    def test_a_name_whose_first_address_refuses_opens_on_one_that_serves(self):
        # Nothing listens on [::1]:443, so the name's first address refuses.
        self.dual_stack_name()
        self.opens_the_app_and_never_the_offline_page(self.client())

    def test_a_name_whose_first_address_drops_opens_on_one_that_serves(self):
        # A listener on [::1]:443 whose accept queue is full: the kernel drops further attempts
        # without an answer, as a filtering firewall does.
        self.dual_stack_name()
        listener = socket.socket(socket.AF_INET6)
        self.addCleanup(listener.close)
        listener.bind(("::1", 443))
        listener.listen(0)
        for _ in range(2):
            filler = socket.socket(socket.AF_INET6)
            self.addCleanup(filler.close)
            filler.setblocking(False)
            filler.connect_ex(("::1", 443))
        probe = socket.socket(socket.AF_INET6)
        self.addCleanup(probe.close)
        probe.settimeout(1.5)
        with self.assertRaises(socket.timeout, msg="[::1]:443 still answers"):
            probe.connect(("::1", 443))
        self.opens_the_app_and_never_the_offline_page(self.client())

    def test_a_network_with_only_a_proxy_opens_through_the_proxy(self):
        # The name points where nothing listens; only the proxy in the environment reaches the
        # service, as in an office whose sole way out is its proxy.
        HostsFile(self, [f"127.0.0.9 {HOST}"])
        proxy = ConnectProxy(self)
        client = self.client(extra_env={"https_proxy": "http://127.0.0.1:3128"})
        self.opens_the_app_and_never_the_offline_page(client)
        self.assertIn(f"{HOST}:443", proxy.tunnels)

    def test_a_proxy_that_wants_a_password_asks_through_the_programs_box(self):
        HostsFile(self, [f"127.0.0.9 {HOST}"])
        proxy = ConnectProxy(self, credentials=("office", "pr0xy"))
        client = self.client(accessible=True, extra_env={"https_proxy": "http://127.0.0.1:3128"})
        texts = client.dialog_texts("Sign in to the proxy")
        self.assertEqual(texts[:2], ["The proxy 127.0.0.1:3128 asks for a user name and password.",
                                     "It says: \u201cOffice proxy\u201d"])
        answer_box(client, "Sign in to the proxy", "office", "pr0xy")
        self.service.wait_load("/app", 30)
        self.assertIn(f"{HOST}:443", proxy.tunnels)
        self.assertGreater(proxy.refused, 0)


class TrustStore:
    """The system's certificate store as an administrator changes it, in private copies mounted
    over the real folders for one test: the machine's own store stays as it was. The store's hooks
    feed other programs' stores (Java's among them) and run the package manager, so the copy of
    their folder is empty."""

    FOLDERS = ("/etc/ssl/certs", "/usr/local/share/ca-certificates", "/etc/ca-certificates/update.d")

    def __init__(self, test):
        self.root = tempfile.mkdtemp(prefix="store-", dir=WORK)
        test.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        for number, folder in enumerate(self.FOLDERS):
            copy = os.path.join(self.root, str(number))
            if folder.endswith("update.d"):
                os.mkdir(copy)
            else:
                shutil.copytree(folder, copy, symlinks=True)
            run("mount", "--bind", copy, folder)
            test.addCleanup(run, "umount", folder)

    @staticmethod
    def add(name, certificate):
        """What an office's administrator does with its root: a file in the local folder, then
        update-ca-certificates, which writes the bundle anew from the system's roots and those."""
        shutil.copy(certificate, f"/usr/local/share/ca-certificates/{name}.crt")
        run("update-ca-certificates", timeout=300)


class Authority:
    """A certificate authority of the test's own, which issues certificates for the service."""

    def __init__(self, folder, name):
        self.folder = folder
        self.key = os.path.join(folder, f"{name}.key")
        self.certificate = os.path.join(folder, f"{name}.crt")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            f"/O=Law office/CN={name}", "-keyout", self.key, "-out", self.certificate, timeout=60)

    def issue(self, host):
        """A certificate and key for `host`, signed by this authority."""
        key, request = os.path.join(self.folder, "leaf.key"), os.path.join(self.folder, "leaf.csr")
        certificate, extensions = (os.path.join(self.folder, "leaf.crt"),
                                   os.path.join(self.folder, "leaf.cnf"))
        with open(extensions, "w") as f:
            f.write(f"subjectAltName=DNS:{host}\nextendedKeyUsage=serverAuth\n")
        run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={host}", "-keyout",
            key, "-out", request, timeout=60)
        run("openssl", "x509", "-req", "-in", request, "-CA", self.certificate, "-CAkey",
            self.key, "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out",
            certificate, timeout=60)
        return certificate, key


class OfficeCertificatesTest(ClientTest):
    """An office whose traffic is inspected presents its own root's certificates: once the root is
    in the system's store the service opens; a root that is not stays refused, with no way past."""

    service_up = False

    def setUp(self):
        super().setUp()
        self.store = TrustStore(self)
        self.office = Authority(self.root, "office-root")
        self.store.add("office-root", self.office.certificate)

    def test_a_root_added_with_update_ca_certificates_is_trusted(self):
        self.service = Service(certificate=self.office.issue(HOST)).start()
        client = self.client()
        self.service.wait_load("/app", 60)
        self.assertTrue(client.alive())

    def test_a_root_never_added_gets_the_certificate_error_page(self):
        folder = os.path.join(self.root, "stranger")
        os.mkdir(folder)
        stranger = Authority(folder, "stranger-root")
        self.service = Service(certificate=stranger.issue(HOST)).start()
        refused_certificate(self, self.client(accessible=True))
