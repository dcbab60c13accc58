"""A name server that is far away: it answers on 127.0.0.1:53 (UDP) after a fixed delay, and knows
one name, which resolves to 127.0.0.1 (A) and to nothing else (no AAAA record). Every other name
is unknown. Each query is answered on a timer of its own, so that slow answers never queue behind
one another, and logged, so that a benchmark can show which program asked when."""

import socket
import struct
import threading
import time

A, IN = 1, 1
NOERROR, NXDOMAIN = 0, 3


def parse_question(packet):
    """(id, flags, name, qtype, end of the question) of a query, or None if it is not one."""
    if len(packet) < 12:
        return None
    ident, flags, qdcount = struct.unpack("!HHH", packet[:6])
    if flags & 0x8000 or qdcount != 1:
        return None
    labels, pos = [], 12
    while True:
        if pos >= len(packet):
            return None
        length = packet[pos]
        pos += 1
        if length == 0:
            break
        if length & 0xC0 or pos + length > len(packet):
            return None
        labels.append(packet[pos:pos + length].decode("ascii", "replace").lower())
        pos += length
    if pos + 4 > len(packet):
        return None
    qtype, qclass = struct.unpack("!HH", packet[pos:pos + 4])
    return ident, flags, ".".join(labels), qtype, qclass, pos + 4


def answer(packet, name, address):
    """The reply to a query, or None for a packet that gets none."""
    question = parse_question(packet)
    if question is None:
        return None
    ident, flags, asked, qtype, qclass, end = question
    rd = flags & 0x0100
    records = b""
    if asked != name.lower():
        rcode, count = NXDOMAIN, 0
    elif qtype == A and qclass == IN:
        rcode, count = NOERROR, 1
        # The question's name, by a pointer to offset 12; a minute's lifetime.
        records = struct.pack("!HHHIH", 0xC00C, A, IN, 60, 4) + socket.inet_aton(address)
    else:
        rcode, count = NOERROR, 0
    header = struct.pack("!HHHHHH", ident, 0x8000 | 0x0080 | rd | rcode, 1, count, 0, 0)
    return header + packet[12:end] + records


class SlowNameServer:
    def __init__(self, name, delay, address="127.0.0.1", listen=("127.0.0.1", 53)):
        self.name, self.delay, self.address = name, delay, address
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(listen)
        self.lock = threading.Lock()
        self.queries = []  # (monotonic time, name, type)
        self.stopped = False

    def start(self):
        threading.Thread(target=self.serve, daemon=True).start()
        return self

    def serve(self):
        while not self.stopped:
            try:
                packet, peer = self.sock.recvfrom(4096)
            except OSError:
                return
            question = parse_question(packet)
            if question:
                with self.lock:
                    self.queries.append((time.monotonic(), question[2], question[3]))
            reply = answer(packet, self.name, self.address)
            if reply is None:
                continue
            timer = threading.Timer(self.delay, self.send, (reply, peer))
            timer.daemon = True
            timer.start()

    def send(self, reply, peer):
        try:
            self.sock.sendto(reply, peer)
        except OSError:
            pass

    def log(self):
        with self.lock:
            return list(self.queries)

    def stop(self):
        self.stopped = True
        self.sock.close()
