"""The printer application end to end: the program, the virtual printer and IPP clients as
processes of their own on loopback, each started here and stopped by its pid."""

import ctypes
import http.client
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import urllib.request

APP = os.environ.get("VELNOR_PRINTER_APP", "velnor-printer-app")
PREVIEW = os.environ.get("VELNOR_PREVIEW", "velnor-preview")
HERE = os.path.dirname(os.path.abspath(__file__))
# Under LeakSanitizer, PAPPL's and libcups's own leaks are not the application's.
os.environ["LSAN_OPTIONS"] = ":".join(
    filter(None, [os.environ.get("LSAN_OPTIONS"), "suppressions=" + os.path.join(HERE, "lsan.supp")]))


def wait_until(check, limit=20.0, step=0.02):
    """Polls check until it returns something true; that value, or None when limit ran out."""
    end = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(step)


def _die_with_parent():
    """Run in the child: the kernel sends it SIGTERM when the test process ends, so that a test
    stopped by its time limit leaves no server behind."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class VirtualPrinter:
    """velnor-preview --listen on free loopback ports, keeping every job in a directory."""

    def __init__(self, dpi=203):
        self.dir = tempfile.mkdtemp(prefix="vp-")
        self.proc = subprocess.Popen(
            # A job of 10,000 pages writes a picture a label: past the default bound of the
            # directory, the jobs after it would keep no file to compare.
            [PREVIEW, "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", "--out", self.dir,
             "--max-out-files", "1000000", "--dpi", str(dpi)],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            preexec_fn=_die_with_parent)
        self.tcp_port = self.http_port = None
        while self.tcp_port is None or self.http_port is None:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("velnor-preview did not start")
            if "raw TCP" in line:
                self.tcp_port = int(line.split("127.0.0.1:")[1].split()[0])
            elif "page on" in line:
                self.http_port = int(line.rsplit(":", 1)[1].strip().rstrip("/"))

    @property
    def uri(self):
        return "socket://127.0.0.1:%d" % self.tcp_port

    def labels(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/api/labels" % self.http_port) as r:
            return json.load(r)

    def last_job(self):
        """The number of the printer's newest finished job, 0 before the first."""
        numbers = [int(n[:-4]) for n in os.listdir(self.dir) if n.endswith(".prn")]
        return max(numbers, default=0)

    def job_bytes(self, job):
        """The bytes of the printer's job number job once it has ended, else None."""
        path = os.path.join(self.dir, "%d.prn" % job)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def wait_job(self, job, limit=20.0):
        return wait_until(lambda: self.job_bytes(job), limit)

    def picture(self, job, label=1):
        return os.path.join(self.dir, "%d-%d.png" % (job, label))

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.communicate(timeout=20)
        shutil.rmtree(self.dir, ignore_errors=True)


def _as_user(user):
    """A preexec_fn that runs the child as user (a name; None for this process's own) and
    then, since changing the user clears it, ties it to the parent's life."""
    def start():
        if user is not None:
            import pwd
            entry = pwd.getpwnam(user)
            os.setgroups([])
            os.setgid(entry.pw_gid)
            os.setuid(entry.pw_uid)
        _die_with_parent()
    return start


# As root, the servers run as a user of their own, as the service does: a root server's
# control socket is one for the whole machine, a user's is in its own directory here.
SERVER_USER = "daemon" if os.geteuid() == 0 else None


class PrinterApp:
    """velnor-printer-app server in the foreground on a free loopback port, with its state,
    spool, temporary directory and log in a directory of its own, as SERVER_USER; options
    are more "-o" values (file-directory=..., auth-service=...)."""

    def __init__(self, wrapper=(), log_level=os.environ.get("VELNOR_APP_LOG_LEVEL", "info"),
                 options=(), listen="127.0.0.1", user=SERVER_USER, wait=True, directory=None):
        """directory: that of an earlier server (stopped or killed), whose state it takes up."""
        self.dir = directory or tempfile.mkdtemp(prefix="app-")
        self.user = user
        self.uid = os.geteuid()
        if user is not None:
            import pwd
            self.uid = pwd.getpwnam(user).pw_uid
            os.chown(self.dir, self.uid, -1)
        self.port = free_port()
        self.env = dict(os.environ, TMPDIR=self.dir, HOME=self.dir)
        self.log = os.path.join(self.dir, "app.log")
        self.started = time.monotonic()
        args = ["server", "-o", "server-port=%d" % self.port, "-o", "listen-hostname=" + listen,
                "-o", "spool-directory=" + os.path.join(self.dir, "spool"),
                "-o", "log-file=" + self.log, "-o", "log-level=" + log_level,
                "-o", "server-options=no-tls"]
        for option in options:
            args += ["-o", option]
        self.proc = subprocess.Popen(
            list(wrapper) + [APP] + args, env=self.env, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, preexec_fn=_as_user(user))
        if not wait:
            return

        # Answered once the server runs (the port takes connections earlier, and a sub-command
        # that finds no server starts one of its own).
        def answering():
            if self.proc.poll() is not None:
                return True
            try:
                connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
                connection.request("GET", "/")
                connection.getresponse().read()
                connection.close()
                return True
            except (OSError, http.client.HTTPException):
                return False
        if not wait_until(answering, 120, 0.1) or self.proc.poll() is not None:
            raise RuntimeError("velnor-printer-app did not start:\n" + self.log_text())
        wait_until(lambda: os.path.exists(self.socket), 20)

    @property
    def socket(self):
        """The control socket of a per-user server (this test's servers are never root)."""
        return os.path.join(self.dir, "velnor-printer-app-%d" % self.uid, "velnor-printer-app.sock")

    def admin_uri(self, name):
        """The printer's URI over the control socket, where this process's user administers."""
        import urllib.parse
        return "ipp://%s/ipp/print/%s" % (urllib.parse.quote(self.socket, safe=""), name)

    def command(self, *args):
        """A sub-command against this server: its exit status and output."""
        done = subprocess.run([APP] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60,
                              preexec_fn=_as_user(self.user))
        return done.returncode, done.stdout

    def create_printer_request(self, name, device_uri, driver="velnor-203dpi"):
        system_uri = "ipp://127.0.0.1:%d/ipp/system" % self.port
        body = struct.pack(">BBHI", 2, 0, 0x004C, 1) + b"\x01"
        body += _attribute("charset", "attributes-charset", "utf-8")
        body += _attribute("language", "attributes-natural-language", "en")
        body += _attribute("uri", "system-uri", system_uri)
        body += _attribute("name", "requesting-user-name", "test")
        body += _attribute("keyword", "printer-service-type", "print")
        body += _attribute("keyword", "smi55357-driver", driver)
        body += _attribute("uri", "smi55357-device-uri", device_uri)
        return body + b"\x04" + _attribute("name", "printer-name", name) + b"\x03"

    def add(self, name, device_uri, driver="velnor-203dpi"):
        """Adds a printer by IPP Create-Printer over the control socket, as this process's
        user: administration takes root or the server's user there (or a password)."""
        status, attributes = ipp_post_local(self.socket, "/ipp/system",
                                            self.create_printer_request(name, device_uri, driver))
        if status > 0xFF:  # an IPP error, or an HTTP refusal
            raise RuntimeError("adding %s failed: %s" % (name, attributes.get("status-message")))

    def uri(self, name):
        return "ipp://127.0.0.1:%d/ipp/print/%s" % (self.port, name)

    def alive(self):
        return self.proc.poll() is None

    def log_text(self):
        if not os.path.exists(self.log):
            return ""
        with open(self.log, errors="replace") as f:
            return f.read()

    def kill(self):
        """SIGKILL, leaving the directory as the server left it; the server's output."""
        self.proc.kill()
        out, _ = self.proc.communicate(timeout=60)
        return out.decode(errors="replace")

    def stop(self, keep=False):
        """SIGTERM; the directory goes too unless keep (for a server that takes it up)."""
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
        out, _ = self.proc.communicate(timeout=120)
        log = self.log_text()
        if not keep and not os.environ.get("VELNOR_KEEP_TEST_DIRS"):
            shutil.rmtree(self.dir, ignore_errors=True)
        return self.proc.returncode, log[-3000:] + out.decode(errors="replace")


def ipptool(uri, test, **variables):
    """Runs ipptool -t on a test file of this directory (or the system's) with -d variables."""
    args = ["ipptool", "-t"]
    filename = variables.pop("filename", None)
    if filename:
        args += ["-f", filename]
    for key, value in variables.items():
        args += ["-d", "%s=%s" % (key, value)]
    path = test if os.path.isabs(test) else os.path.join(HERE, test)
    done = subprocess.run(args + [uri, path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=120)
    return done.returncode, done.stdout


# ---- A small IPP client: requests, and the attributes of the answer ------------------------

_TAGS = {"integer": 0x21, "boolean": 0x22, "enum": 0x23, "text": 0x41, "name": 0x42,
         "keyword": 0x44, "uri": 0x45, "charset": 0x47, "language": 0x48, "mime": 0x49}


def _attribute(kind, name, value):
    tag = _TAGS[kind]
    if kind in ("integer", "enum"):
        data = struct.pack(">i", value)
    elif kind == "boolean":
        data = bytes([1 if value else 0])
    else:
        data = value.encode()
    return (struct.pack(">BH", tag, len(name)) + name.encode() +
            struct.pack(">H", len(data)) + data)


def ipp_request(operation, printer_uri, job=None, document_format=None, job_attributes=()):
    body = struct.pack(">BBHI", 2, 0, operation, 1) + b"\x01"
    body += _attribute("charset", "attributes-charset", "utf-8")
    body += _attribute("language", "attributes-natural-language", "en")
    body += _attribute("uri", "printer-uri", printer_uri)
    if job is not None:
        body += _attribute("integer", "job-id", job)
    body += _attribute("name", "requesting-user-name", "test")
    if document_format:
        body += _attribute("mime", "document-format", document_format)
    if job_attributes:
        body += b"\x02" + b"".join(_attribute(*a) for a in job_attributes)
    return body + b"\x03"


def ipp_parse(data):
    """The status code and the attributes of an IPP answer, each a list of its values."""
    status = struct.unpack(">H", data[2:4])[0]
    attributes = {}
    pos, name = 8, None
    while pos < len(data):
        tag = data[pos]
        pos += 1
        if tag == 0x03:
            break
        if tag < 0x10:
            continue
        length = struct.unpack(">H", data[pos:pos + 2])[0]
        pos += 2
        if length:
            name = data[pos:pos + length].decode()
        pos += length
        length = struct.unpack(">H", data[pos:pos + 2])[0]
        pos += 2
        raw = data[pos:pos + length]
        pos += length
        if tag in (0x21, 0x23):
            value = struct.unpack(">i", raw)[0]
        elif tag == 0x22:
            value = bool(raw[0])
        else:
            value = raw.decode(errors="replace")
        attributes.setdefault(name, []).append(value)
    return status, attributes


def ipp_post(port, path, body, timeout=60, host="127.0.0.1", headers=None):
    """An IPP request over TCP: the status code and attributes of the answer; an HTTP refusal
    (401, 403, 426) gives that HTTP status in place of the IPP one."""
    connection = http.client.HTTPConnection(host, port, timeout=timeout)
    connection.request("POST", path, body, dict({"Content-Type": "application/ipp"},
                                                **(headers or {})))
    response = connection.getresponse()
    answer = response.read()
    connection.close()
    return ipp_parse(answer) if response.status == 200 else (response.status, {})


class UnixHTTPConnection(http.client.HTTPConnection):
    """HTTP over a domain socket: the server knows the client by its user."""

    def __init__(self, path, timeout=60):
        super().__init__("localhost", timeout=timeout)
        self.path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(self.timeout)
        self.sock.connect(self.path)


def http_local(path, method, resource, body=None, headers=None, user=None, timeout=60):
    """A request over the control socket at path, by this process or, as root, by user (in a
    child process of that user): the HTTP status and the answer's bytes."""
    def run():
        connection = UnixHTTPConnection(path, timeout)
        connection.request(method, resource, body, headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response.status, data
    if user is None:
        return run()
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        try:
            _as_user(user)()
            status, data = run()
            out = struct.pack(">H", status) + data
        except Exception as error:  # reported to the parent as status 0
            out = struct.pack(">H", 0) + repr(error).encode()
        with os.fdopen(write_end, "wb") as pipe:
            pipe.write(out)
        os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        out = pipe.read()
    os.waitpid(pid, 0)
    return struct.unpack(">H", out[:2])[0], out[2:]


def ipp_post_local(path, resource, body, user=None):
    """An IPP request over the control socket: as ipp_post."""
    status, data = http_local(path, "POST", resource, body, {"Content-Type": "application/ipp"},
                              user)
    return ipp_parse(data) if status == 200 else (status, {})


def print_job(app, printer, data, document_format, job_attributes=()):
    """Print-Job with the document in the request: the job's id (None when refused) and the
    answer's attributes."""
    body = ipp_request(0x0002, app.uri(printer), document_format=document_format,
                       job_attributes=job_attributes) + data
    status, attributes = ipp_post(app.port, "/ipp/print/" + printer, body)
    return (attributes.get("job-id", [None])[0] if status < 0x400 else None), attributes


def job_attributes(app, printer, job):
    return ipp_post(app.port, "/ipp/print/" + printer,
                    ipp_request(0x0009, app.uri(printer), job=job))[1]


def newest_job(app, printer):
    """The id of the printer's newest job (0 when none)."""
    body = ipp_request(0x000A, app.uri(printer))[:-1]
    body += _attribute("keyword", "which-jobs", "all") + b"\x03"
    return max(ipp_post(app.port, "/ipp/print/" + printer, body)[1].get("job-id", [0]))


def wait_job_done(app, printer, job, limit=60.0):
    """The job's attributes once it is completed, canceled or aborted (None when limit ran
    out)."""
    def done():
        attributes = job_attributes(app, printer, job)
        return attributes if attributes.get("job-state", [0])[0] >= 7 else None
    return wait_until(done, limit, 0.05)


# ---- PWG raster -------------------------------------------------------------------------

def pwg_page(width, height, line, dpi=203, bits=8, color_space=18, total_pages=1, lines=None):
    """One page of PWG raster: the header and height lines, every line the bytes line (or the
    line function of the row when given), run-length coded as the format wants."""
    header = bytearray(1796)
    header[0:9] = b"PwgRaster"
    bytes_per_line = (width * bits + 7) // 8
    struct.pack_into(">II", header, 276, dpi, dpi)
    struct.pack_into(">I", header, 340, 1)
    struct.pack_into(">II", header, 352, width * 72 // dpi, height * 72 // dpi)
    struct.pack_into(">IIIIIIII", header, 372, width, height, 0, bits, bits, bytes_per_line, 0,
                     color_space)
    struct.pack_into(">I", header, 420, 1)
    struct.pack_into(">I", header, 452, total_pages)
    out = bytearray(header)
    row = 0
    while row < height:
        data = lines(row) if lines else line
        repeat = 1
        while not lines and repeat < 256 and row + repeat < height:
            repeat += 1
        out.append(repeat - 1)
        pos = 0
        while pos < len(data):
            run = 1
            while run < 128 and pos + run < len(data) and data[pos + run] == data[pos]:
                run += 1
            out += bytes([run - 1, data[pos]])
            pos += run
        row += repeat
    return bytes(out)


def pwg(*pages):
    return b"RaS2" + b"".join(pages)


class CupsDaemon:
    """A private cupsd on a socket of its own (root only: its jobs run as lp)."""

    def __init__(self):
        import pwd
        lp = pwd.getpwnam("lp")
        self.root = tempfile.mkdtemp(prefix="velnor-cupsd-")
        os.chmod(self.root, 0o755)
        for name in ("run", "spool", "cache", "state", "log"):
            os.mkdir(os.path.join(self.root, name))
            os.chown(os.path.join(self.root, name), lp.pw_uid, lp.pw_gid)
        # The filters (gstoraster) write here as lp.
        tmp = os.path.join(self.root, "tmp")
        os.mkdir(tmp)
        os.chown(tmp, 0, lp.pw_gid)
        os.chmod(tmp, 0o1770)
        self.socket = os.path.join(self.root, "run", "cups.sock")
        with open(os.path.join(self.root, "cupsd.conf"), "w") as f:
            f.write("Listen %s\nLogLevel warn\nBrowsing No\nMaxJobs 0\n"
                    "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                    "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n" % self.socket)
        with open(os.path.join(self.root, "cups-files.conf"), "w") as f:
            f.write("ServerRoot {0}\nRequestRoot {0}/spool\nCacheDir {0}/cache\n"
                    "StateDir {0}/state\nTempDir {0}/tmp\nAccessLog {0}/log/access_log\n"
                    "ErrorLog {0}/log/error_log\nPageLog {0}/log/page_log\n"
                    "User lp\nGroup lp\nSandboxing Relaxed\n".format(self.root))
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.proc = subprocess.Popen(
            ["/usr/sbin/cupsd", "-c", os.path.join(self.root, "cupsd.conf"),
             "-s", os.path.join(self.root, "cups-files.conf"), "-f"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent,
            start_new_session=True)

        def answering():
            try:
                with socket.socket(socket.AF_UNIX) as s:
                    s.connect(self.socket)
                return True
            except OSError:
                return self.proc.poll() is not None
        if not wait_until(answering, 15) or self.proc.poll() is not None:
            raise RuntimeError("cupsd did not start: " + self.error_log())

    def run(self, *args):
        done = subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        return done.returncode, done.stdout

    def error_log(self):
        path = os.path.join(self.root, "log", "error_log")
        if not os.path.exists(path):
            return ""
        with open(path, errors="replace") as f:
            return f.read()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        # Filters and backends it started and did not stop.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        shutil.rmtree(self.root, ignore_errors=True)
