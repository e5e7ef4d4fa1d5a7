"""Who may administer velnor-printer-app: no local user by being local, the network only with a
password; file devices confined to one directory; printer names of safe characters; jobs
acted on by their owners and administrators only; the control socket where no other user can
put one first.

Run as root it takes other users (nobody, daemon) and, in a network and mount namespace of its
own, a second address and a PAM service of its own (tests/printer_app/CMakeLists.txt)."""

import base64
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from printer_app_support import (SERVER_USER, PrinterApp, VirtualPrinter, _attribute,  # noqa
                                 http_local, ipp_post, ipp_post_local, ipp_request, print_job,
                                 wait_job_done, wait_until)

ROOT = os.geteuid() == 0
# Set by the CMake test when it runs in namespaces of its own: an address of this machine
# that is not loopback.
SECOND_ADDRESS = os.environ.get("VELNOR_SECOND_ADDRESS")
RAW = "application/vnd.velnor-label"
FORBIDDEN, UNAUTHORIZED, UPGRADE = 403, 401, 426


def system_uri_request(operation, port, group_tag, attributes, printer_id=None):
    """A system request (system-uri), with attributes in the group given."""
    import struct
    body = struct.pack(">BBHI", 2, 0, operation, 1) + b"\x01"
    body += _attribute("charset", "attributes-charset", "utf-8")
    body += _attribute("language", "attributes-natural-language", "en")
    body += _attribute("uri", "system-uri", "ipp://127.0.0.1:%d/ipp/system" % port)
    body += _attribute("name", "requesting-user-name", "test")
    if printer_id is not None:
        body += _attribute("integer", "printer-id", printer_id)
    if attributes:
        body += bytes([group_tag]) + b"".join(_attribute(*a) for a in attributes)
    return body + b"\x03"


def printer_request(operation, app, printer, *attributes, job=None, user="test",
                    document_format=None):
    body = ipp_request(operation, app.uri(printer), job=job, document_format=document_format)
    body = body[:-1].replace(_attribute("name", "requesting-user-name", "test"),
                             _attribute("name", "requesting-user-name", user))
    if attributes:
        body += b"\x04" + b"".join(_attribute(*a) for a in attributes)
    return body + b"\x03"


def printers(app):
    """The names of the server's printers (Get-Printers is open to all)."""
    status, attributes = ipp_post(app.port, "/ipp/system",
                                  system_uri_request(0x004F, app.port, 0x01, []))
    return sorted(attributes.get("printer-name", []))


def printer_id(app, name):
    status, attributes = ipp_post(app.port, "/ipp/print/" + name,
                                  printer_request(0x000B, app, name))
    return attributes["printer-id"][0]


def passwd():
    with open("/etc/passwd", "rb") as f:
        return f.read()


def printer_state(app, name):
    return ipp_post(app.port, "/ipp/print/" + name,
                    printer_request(0x000B, app, name))[1].get("printer-state", [0])[0]


def owned_dir(prefix, user=SERVER_USER, mode=0o755):
    path = tempfile.mkdtemp(prefix=prefix)
    os.chmod(path, mode)
    if user:
        os.chown(path, pwd.getpwnam(user).pw_uid, -1)
    return path


def open_socket_to_all(app):
    """As if every user were in the group that may enter the socket's directory: the server
    itself must still tell them apart."""
    os.chmod(app.dir, 0o711)
    os.chmod(os.path.dirname(app.socket), 0o711)


class Requesters:
    """The ways a request reaches the server: anonymous TCP, or the control socket as a user."""

    def __init__(self, app):
        self.app = app

    def post(self, who, resource, body, headers=None):
        if who == "tcp":
            return ipp_post(self.app.port, resource, body, headers=headers)
        return ipp_post_local(self.app.socket, resource, body, user=None if who == "root" else who)


@unittest.skipUnless(ROOT and SERVER_USER, "needs root to act as other users")
class AdministrationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = owned_dir("access-files-")
        cls.vp = VirtualPrinter()
        cls.app = PrinterApp(options=["file-directory=" + cls.files])
        cls.app.add("label", cls.vp.uri)
        open_socket_to_all(cls.app)
        cls.ask = Requesters(cls.app)

    @classmethod
    def tearDownClass(cls):
        _, output = cls.app.stop()
        cls.vp.stop()
        shutil.rmtree(cls.files, ignore_errors=True)
        # Memory errors; leaks are the concurrency test's to judge.
        for report in ("ERROR: AddressSanitizer", "runtime error:"):
            if report in output:
                raise AssertionError(output)

    def create(self, who, name, uri):
        return self.ask.post(who, "/ipp/system", self.app.create_printer_request(name, uri))[0]

    def delete(self, name, who="root"):
        return self.ask.post(who, "/ipp/system", system_uri_request(
            0x004E, self.app.port, 0x01, [], printer_id=printer_id(self.app, name)))[0]

    def test_only_administrators_administer(self):
        port = self.app.port
        label = printer_id(self.app, "label")
        operations = [
            ("Create-Printer of /etc/passwd", "/ipp/system",
             self.app.create_printer_request("evil", "file:///etc/passwd")),
            ("Create-Printer", "/ipp/system",
             self.app.create_printer_request("other", "socket://127.0.0.1:9")),
            ("Delete-Printer", "/ipp/system",
             system_uri_request(0x004E, port, 0x01, [], printer_id=label)),
            ("Set-System-Attributes", "/ipp/system",
             system_uri_request(0x0062, port, 0x04, [("text", "system-location", "x")])),
            ("Set-Printer-Attributes", "/ipp/print/label",
             printer_request(0x0013, self.app, "label", ("text", "printer-location", "x"))),
            ("Pause-Printer", "/ipp/print/label", printer_request(0x0010, self.app, "label")),
            ("Disable-Printer", "/ipp/print/label", printer_request(0x0023, self.app, "label")),
        ]
        with open("/etc/passwd", "rb") as f:
            before = f.read()
        for who in ("tcp", "nobody"):
            for name, resource, body in operations:
                with self.subTest(who=who, operation=name):
                    self.assertEqual(self.ask.post(who, resource, body)[0], FORBIDDEN)
        self.assertEqual(printers(self.app), ["label"])
        status, attributes = ipp_post(port, "/ipp/print/label",
                                      printer_request(0x000B, self.app, "label"))
        self.assertEqual(attributes["printer-state"], [3])  # idle: neither paused nor disabled
        self.assertEqual(attributes["printer-is-accepting-jobs"], [True])
        self.assertNotEqual(attributes.get("printer-location"), ["x"])
        self.assertEqual(passwd(), before)
        # root over the socket administers; still no file device outside the directory.
        self.assertEqual(self.create("root", "evil", "file:///etc/passwd"), FORBIDDEN)
        self.assertEqual(self.create("root", "evil", "file://%s/../../etc/passwd" % self.files),
                         FORBIDDEN)
        self.assertEqual(self.create("root", "other", "socket://127.0.0.1:9"), 0)
        self.assertEqual(self.delete("other"), 0)
        self.assertEqual(printers(self.app), ["label"])
        self.assertEqual(passwd(), before)

    def test_web_changes_take_an_administrator(self):
        for who in ("tcp", "nobody"):
            for resource in ("/config", "/label/delete", "/label/printing", "/label/media"):
                with self.subTest(who=who, page=resource):
                    answer = b""
                    if who == "tcp":
                        import http.client
                        connection = http.client.HTTPConnection("127.0.0.1", self.app.port,
                                                                timeout=30)
                        connection.request("POST", resource, "session=x&printer_name=x",
                                           {"Content-Type": "application/x-www-form-urlencoded"})
                        status = connection.getresponse().status
                        connection.close()
                    else:
                        status, answer = http_local(self.app.socket, "POST", resource, "session=x",
                                               {"Content-Type":
                                                "application/x-www-form-urlencoded"}, user=who)
                    self.assertEqual(status, FORBIDDEN, answer if who != "tcp" else "")
        self.assertEqual(printers(self.app), ["label"])
        self.assertEqual(http_local(self.app.socket, "GET", "/config")[0], 200)

    def test_printer_names_are_safe(self):
        for name in ("a/b", "..", "", ".hidden", "x\ny", 'say "hi"', "a\\b"):
            with self.subTest(name=name):
                status, attributes = self.ask.post(
                    "root", "/ipp/system", self.app.create_printer_request(name, self.vp.uri))
                self.assertEqual(status, 0x040B, attributes)  # attributes-or-values
        for name in ("Label 2", "shelf-1.b", "_x"):
            with self.subTest(name=name):
                self.assertEqual(self.create("root", name, self.vp.uri), 0)
                self.assertEqual(self.delete(name.replace(" ", "_")), 0)
        self.assertEqual(printers(self.app), ["label"])

    def test_file_devices_never_write_through_links_or_into_others_files(self):
        uid = pwd.getpwnam(SERVER_USER).pw_uid
        outside = owned_dir("access-outside-")
        target = os.path.join(outside, "target.prn")
        planted = os.path.join(outside, "x.prn")
        for path in (target, planted):
            with open(path, "wb") as f:
                f.write(b"keep")
            os.chown(path, uid, -1)
        os.symlink(target, os.path.join(self.files, "link.prn"))
        os.symlink(outside, os.path.join(self.files, "linked-dir"))
        os.link(target, os.path.join(self.files, "hard.prn"))
        foreign = os.path.join(self.files, "foreign.prn")
        own = os.path.join(self.files, "own.prn")
        for path, owner in ((foreign, "nobody"), (own, SERVER_USER)):
            with open(path, "wb") as f:
                f.write(b"theirs" if owner == "nobody" else b"")
            os.chmod(path, 0o666)
            os.chown(path, pwd.getpwnam(owner).pw_uid, -1)
        job = b"N\r\nA10,10,0,3,1,1,N,\"F\"\r\nW1,1\r\n"
        cases = [  # the device's path below the directory, whether its jobs print
            ("link.prn", False), ("linked-dir/x.prn", False), ("hard.prn", False),
            ("foreign.prn", False), ("own.prn", True), ("", True)]
        try:
            for n, (path, prints) in enumerate(cases):
                with self.subTest(path=path):
                    name = "file%d" % n
                    self.assertEqual(self.create("root", name, "file://%s/%s" % (
                        self.files, path)), 0)
                    if prints:
                        for _ in range(2):
                            job_id, _ = print_job(self.app, name, job, RAW)
                            self.assertEqual(
                                wait_job_done(self.app, name, job_id)["job-state"], [9])
                    else:
                        # The device does not open: the printer stops, its job waits.
                        print_job(self.app, name, job, RAW)
                        self.assertTrue(wait_until(lambda: printer_state(self.app, name) == 5))
                    self.assertEqual(self.delete(name), 0)
            # A deleted printer goes once its waiting job has gone.
            self.assertTrue(wait_until(lambda: printers(self.app) == ["label"], 30))
            for path in (target, planted):
                self.assertEqual(open(path, "rb").read(), b"keep")
            self.assertEqual(open(foreign, "rb").read(), b"theirs")
            self.assertEqual(sorted(os.listdir(outside)), ["target.prn", "x.prn"])
            # A plain file of the server's own takes each job at its end; a directory gets a
            # new file for each.
            self.assertEqual(open(own, "rb").read(), job * 2)
            made = set(os.listdir(self.files)) - {"link.prn", "linked-dir", "hard.prn",
                                                   "foreign.prn", "own.prn"}
            self.assertEqual(len(made), 2, made)
            for name in made:
                self.assertEqual(open(os.path.join(self.files, name), "rb").read(), job)
        finally:
            shutil.rmtree(outside, ignore_errors=True)

    def test_jobs_are_acted_on_by_their_owners_and_administrators(self):
        # Paused, so that jobs stay pending.
        self.assertEqual(self.ask.post("root", "/ipp/print/label", printer_request(
            0x0010, self.app, "label"))[0], 0)
        try:
            job = b"N\r\nW1,1\r\n"
            alice_job = self.ask.post("tcp", "/ipp/print/label", printer_request(
                0x0002, self.app, "label", user="alice", document_format=RAW) + job)[1]["job-id"][0]
            # A job printed by nobody over the socket is nobody's, whatever name it gives.
            nobody_job = self.ask.post("nobody", "/ipp/print/label", printer_request(
                0x0002, self.app, "label", user="x", document_format=RAW) + job)[1]["job-id"][0]
            cases = [  # requester, claimed name, job, Cancel-Job's answer
                ("tcp", "mallory", alice_job, FORBIDDEN),
                ("tcp", "nobody", nobody_job, FORBIDDEN),
                ("daemon", "x", nobody_job, 0),  # the server's user administers
                ("tcp", "alice", alice_job, 0)]  # the same client, by the same name
            for who, claimed, job_id, expected in cases:
                with self.subTest(who=who, claimed=claimed):
                    status, _ = self.ask.post(who, "/ipp/print/label", printer_request(
                        0x0008, self.app, "label", job=job_id, user=claimed))
                    self.assertEqual(status, expected)
        finally:
            self.ask.post("root", "/ipp/print/label", printer_request(0x0011, self.app, "label"))


@unittest.skipUnless(ROOT and SERVER_USER, "needs root to act as other users")
class AdministrativeGroupTest(unittest.TestCase):
    def test_a_member_of_the_admin_group_administers_over_the_socket(self):
        app = PrinterApp(options=["admin-group=nogroup"])
        try:
            open_socket_to_all(app)
            status, _ = ipp_post_local(app.socket, "/ipp/system",
                                       app.create_printer_request("p", "socket://127.0.0.1:9"),
                                       user="nobody")
            self.assertEqual(status, 0)
            self.assertEqual(printers(app), ["p"])
        finally:
            app.stop()


class ListeningTest(unittest.TestCase):
    def test_beyond_loopback_without_an_auth_service_is_refused_at_start(self):
        for listen in ("*", "0.0.0.0", "192.0.2.1", "printers.example"):
            with self.subTest(listen=listen):
                app = PrinterApp(listen=listen, wait=False)
                try:
                    output, _ = app.proc.communicate(timeout=60)
                    self.assertNotEqual(app.proc.returncode, 0)
                    self.assertIn(b"-o auth-service=", output)
                finally:
                    app.stop()


@unittest.skipUnless(ROOT and SERVER_USER, "needs root to act as other users")
class ControlSocketTest(unittest.TestCase):
    def test_a_socket_planted_by_another_user_is_never_used(self):
        shared = owned_dir("access-tmp-", user=None, mode=0o1777)
        victim = pwd.getpwnam("nobody").pw_uid
        heard = []
        try:
            # daemon binds the names where the victim's sub-commands would look first.
            listeners = []
            squat = os.path.join(shared, "velnor-printer-app-%d" % victim)
            os.mkdir(squat, 0o700)
            os.chown(squat, pwd.getpwnam("daemon").pw_uid, -1)
            for path in (os.path.join(shared, "velnor-printer-app%d.sock" % victim),
                         os.path.join(squat, "velnor-printer-app.sock")):
                listener = socket.socket(socket.AF_UNIX)
                listener.bind(path)
                os.chmod(path, 0o777)
                listener.listen(4)
                listener.settimeout(0.2)
                listeners.append(listener)

            finished = threading.Event()

            def listen():
                while not finished.is_set():
                    for listener in listeners:
                        try:
                            connection, _ = listener.accept()
                            heard.append(connection.recv(4096))
                            connection.close()
                        except OSError:
                            pass
            thread = threading.Thread(target=listen)
            thread.start()
            env = dict(os.environ, TMPDIR=shared, HOME=shared)
            done = subprocess.run(
                [os.environ.get("VELNOR_PRINTER_APP", "velnor-printer-app"), "printers"],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60,
                preexec_fn=lambda: (os.setgroups([]), os.setgid(65534), os.setuid(victim)))
            finished.set()
            thread.join()
            self.assertEqual(heard, [])
            self.assertNotEqual(done.returncode, 0, done.stdout)
        finally:
            for listener in listeners:
                listener.close()
            shutil.rmtree(shared, ignore_errors=True)


def _pam_service(directory):
    """A PAM service of the test's own, in a private /etc/pam.d: user daemon's password is
    "right"."""
    check = os.path.join(directory, "check-password")
    with open(check, "w") as f:
        f.write("#!/bin/sh\nread -r password\n[ \"$PAM_USER\" = daemon ] || "
                "[ \"$PAM_USER\" = nobody ] || exit 1\n"
                "[ \"$(printf %s \"$password\" | tr -d '\\000')\" = right ]\n")
    os.chmod(check, 0o755)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/etc/pam.d"], check=True)
    with open("/etc/pam.d/velnor-test", "w") as f:
        f.write("auth required pam_exec.so expose_authtok quiet %s\n"
                "account required pam_permit.so\n" % check)
    return "velnor-test"


def basic(user, password):
    return {"Authorization": "Basic " + base64.b64encode(
        ("%s:%s" % (user, password)).encode()).decode()}


@unittest.skipUnless(SECOND_ADDRESS, "needs namespaces of its own (run as root by CMake)")
class PasswordTest(unittest.TestCase):
    """With a PAM service, on every address: the web and administration ask for a password;
    from another address, only over TLS."""

    @classmethod
    def setUpClass(cls):
        cls.work = owned_dir("access-pam-", user=None)
        service = _pam_service(cls.work)
        cls.app = PrinterApp(listen="*", options=["auth-service=" + service,
                                                  "admin-group=daemon"], user="daemon")

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        subprocess.run(["umount", "/etc/pam.d"])
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_administration_asks_for_a_password(self):
        create = self.app.create_printer_request
        cases = [  # address, credentials, Create-Printer's answer
            ("127.0.0.1", None, UNAUTHORIZED),
            ("127.0.0.1", basic("daemon", "wrong"), UNAUTHORIZED),
            ("127.0.0.1", basic("nobody", "right"), FORBIDDEN),  # not in the admin group
            (SECOND_ADDRESS, None, UPGRADE),                     # a password needs TLS there
            (SECOND_ADDRESS, basic("daemon", "right"), UPGRADE),
            ("127.0.0.1", basic("daemon", "right"), 0)]
        for n, (host, credentials, expected) in enumerate(cases):
            with self.subTest(host=host, credentials=credentials):
                status, _ = ipp_post(self.app.port, "/ipp/system",
                                     create("p%d" % n, "socket://127.0.0.1:9"), host=host,
                                     headers=credentials)
                self.assertEqual(status, expected)
        self.assertEqual(printers(self.app), ["p5"])
        # Printing from the second address needs neither a password nor TLS.
        self.app.add("label", "socket://127.0.0.1:9")
        status, attributes = ipp_post(self.app.port, "/ipp/print/label", printer_request(
            0x0002, self.app, "label", document_format=RAW) + b"N\r\n", host=SECOND_ADDRESS)
        self.assertEqual(status, 0, attributes)
        self.assertTrue(attributes["job-id"][0] > 0)
        import http.client
        for host in ("127.0.0.1", SECOND_ADDRESS):
            with self.subTest(web=host):
                connection = http.client.HTTPConnection(host, self.app.port, timeout=30)
                connection.request("POST", "/p5/delete", "session=x",
                                   {"Content-Type": "application/x-www-form-urlencoded"})
                self.assertIn(connection.getresponse().status, (UNAUTHORIZED, UPGRADE))
                connection.close()
        self.assertEqual(printers(self.app), ["label", "p5"])


if __name__ == "__main__":
    unittest.main()
