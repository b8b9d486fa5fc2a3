'''BlueZ with printers, for the Bluetooth link's tests.

The stock bluez5 mock, plus what a printer needs, and BlueZ's own habits where the stock
mock differs:
- Agents belong to the connection that registered them; registering makes none the
  default (only RequestDefaultAgent does), and an agent goes when its connection does.
- Pairing asks the agent of the connection that called Pair, else the default agent, for
  the PIN and checks it against the printer's own (SetPin), else the "pin" parameter;
  paired printers offer the serial port service.
- Each program has one discovery session on an adapter: a second StartDiscovery of the same
  connection answers InProgress, and the adapter searches until the last session stops.
- A device put in range (InRange) is not known until a search on its adapter has run for a
  while: then BlueZ adds its object (InterfacesAdded) before it has asked the device's name,
  and the name follows as a property change.
- One program at a time holds a service class: RegisterProfile answers AlreadyExists for the
  same connection and object again, and NotPermitted ("UUID already registered") for a service
  class that any registration holds, another program's or another object of the same one.
  Only the connection that registered a profile unregisters it.
- A service discovery cut short (FailServiceDiscovery) leaves a device with no services: while
  its link stays up ConnectProfile answers NotAvailable, "br-connection-profile-unavailable";
  after Disconnect the next ConnectProfile discovers them again.
- A device is Connected while a link to it is up: a pairing's link goes once it is done, a
  profile's when the host closes its socket.
- ConnectProfile hands the registered profile of the service class a socket (NewConnection) that is
  non-blocking, as BlueZ's RFCOMM socket is. Behind it the mock plays the radio: the host's
  bytes reach the printer's end (PrinterSocket) at once, the printer's answers reach the
  host "reply_delay_ms" late.
'''

import collections
import socket
import time

import dbus
from gi.repository import GLib

from dbusmock import mockobject
from dbusmock.templates import bluez5

BUS_NAME = bluez5.BUS_NAME
MAIN_OBJ = bluez5.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MOCK_IFACE = bluez5.BLUEZ_MOCK_IFACE
ADAPTER_IFACE = bluez5.ADAPTER_IFACE
OBJECT_MANAGER_IFACE = bluez5.OBJECT_MANAGER_IFACE
DEVICE_IFACE = bluez5.DEVICE_IFACE
AGENT_MANAGER_IFACE = bluez5.AGENT_MANAGER_IFACE
PROFILE_MANAGER_IFACE = bluez5.PROFILE_MANAGER_IFACE
SPP = '00001101-0000-1000-8000-00805f9b34fb'

# The stock helpers stay on the mock interface.
RemoveAdapter = bluez5.RemoveAdapter
RemoveAdapterWithDevices = bluez5.RemoveAdapterWithDevices


def _root():
    return mockobject.objects['/']


def _install(obj, iface, name, in_sig, out_sig, fn):
    # dbusmock looks methods up per object and interface, so this replaces the stub.
    obj.methods.setdefault(iface, {})[name] = (in_sig, out_sig, '', fn)


def _set_connected(device, connected):
    '''Connected while a link is up, as BlueZ says: pairing's link goes once it is done.'''
    value = dbus.Boolean(connected, variant_level=1)
    device.props[DEVICE_IFACE]['Connected'] = value
    device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [DEVICE_IFACE, {'Connected': value}, []])


def _offer_serial_port(device):
    uuids = dbus.Array([SPP], signature='s', variant_level=1)
    device.props[DEVICE_IFACE]['UUIDs'] = uuids
    device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                      [DEVICE_IFACE, {'UUIDs': uuids}, []])


AGENT_CAPABILITIES = ['DisplayOnly', 'DisplayYesNo', 'KeyboardOnly', 'NoInputNoOutput', 'KeyboardDisplay']


def _error(name, text):
    return dbus.exceptions.DBusException(text, name='org.bluez.Error.' + name)


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='os', out_signature='', sender_keyword='sender')
def _register_agent(manager, agent_path, capability, sender=None):
    if sender in manager.agents:
        raise _error('AlreadyExists', 'Already exists')
    if capability not in AGENT_CAPABILITIES:
        raise _error('InvalidArguments', 'Invalid arguments')
    manager.agents[sender] = str(agent_path)


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='o', out_signature='', sender_keyword='sender')
def _unregister_agent(manager, agent_path, sender=None):
    if manager.agents.get(sender) != str(agent_path):
        raise _error('DoesNotExist', 'Does not exist')
    _drop_agent(manager, sender)


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='o', out_signature='', sender_keyword='sender')
def _request_default_agent(manager, agent_path, sender=None):
    if manager.agents.get(sender) != str(agent_path):
        raise _error('DoesNotExist', 'Does not exist')
    manager.default_agent = (sender, str(agent_path))


def _drop_agent(manager, owner):
    manager.agents.pop(owner, None)
    if manager.default_agent and manager.default_agent[0] == owner:
        manager.default_agent = None


def _agent_for(manager, sender):
    if sender in manager.agents:
        return sender, manager.agents[sender]
    return manager.default_agent or (None, None)


# What a stranger's pairing may ask an agent, with arguments; the device path comes first.
STRANGER_REQUESTS = [
    ('RequestPinCode', []),
    ('RequestPasskey', []),
    ('DisplayPinCode', [dbus.String('1234')]),
    ('DisplayPasskey', [dbus.UInt32(1234), dbus.UInt16(0)]),
    ('RequestConfirmation', [dbus.UInt32(123456)]),
    ('RequestAuthorization', []),
    ('AuthorizeService', [dbus.String(SPP)]),
]


def _ask_about_stranger(agent, stranger):
    '''Asks the agent every request about another device; records what it said.'''
    answers = _root().stranger_answers
    for method, args in STRANGER_REQUESTS:
        try:
            agent.get_dbus_method(method, 'org.bluez.Agent1')(dbus.ObjectPath(stranger), *args, timeout=10)
            answers.append(method + ' answered')
        except dbus.exceptions.DBusException as error:
            answers.append(method + ' ' + str(error.get_dbus_name()))


@dbus.service.method(PROFILE_MANAGER_IFACE, in_signature='osa{sv}', out_signature='', sender_keyword='sender')
def _register_profile(manager, profile_path, uuid, _options, sender=None):
    if (sender, str(profile_path)) in manager.profiles.values():
        raise _error('AlreadyExists', 'Already Exists')
    if str(uuid).lower() in manager.profiles:
        raise _error('NotPermitted', 'UUID already registered')
    manager.profiles[str(uuid).lower()] = (sender, str(profile_path))
    manager.profile_registrations += 1


@dbus.service.method(PROFILE_MANAGER_IFACE, in_signature='o', out_signature='', sender_keyword='sender')
def _unregister_profile(manager, profile_path, sender=None):
    for uuid, owner in list(manager.profiles.items()):
        if owner == (sender, str(profile_path)):
            del manager.profiles[uuid]
            return
    raise _error('DoesNotExist', 'Does Not Exist')


@dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='', sender_keyword='sender',
                     async_callbacks=('ok', 'err'))
def _pair(device, sender=None, ok=None, err=None):
    if device.paired:
        err(_error('AlreadyExists', 'Already paired'))
        return
    manager = mockobject.objects['/org/bluez']
    owner, agent_path = _agent_for(manager, sender)
    if not agent_path:
        err(_error('AuthenticationFailed', 'No agent'))
        return
    root = _root()
    root.pin_requests += 1
    agent = device.connection.get_object(owner, agent_path, introspect=False)
    if root.stranger:
        _ask_about_stranger(agent, root.stranger)

    def answered(pin):
        address = str(device.props[DEVICE_IFACE]['Address'])
        root.pins_given.append(address + ' ' + str(pin))
        if str(pin) != root.device_pins.get(address.upper(), root.expected_pin):
            err(dbus.exceptions.DBusException('Wrong PIN', name='org.bluez.Error.AuthenticationFailed'))
            return
        props = device.props[DEVICE_IFACE]
        bluez5.PairDevice(root, props['Adapter'].split('/')[-1], props['Address'], bluez5.MOCK_PHONE_CLASS)
        _offer_serial_port(device)
        _set_connected(device, False)
        ok()

    def refused(error):
        err(dbus.exceptions.DBusException(str(error), name='org.bluez.Error.AuthenticationFailed'))

    agent.RequestPinCode(dbus.ObjectPath(device.path), dbus_interface='org.bluez.Agent1',
                         reply_handler=answered, error_handler=refused, timeout=30)


class _Radio:
    '''The air between host and printer: the host's bytes pass at once, the printer's reach
    the host delay_ms late. A hang-up passes on after everything sent before it.'''

    def __init__(self, device, host, printer, delay_ms):
        self.device = device
        self.host, self.printer, self.delay = host, printer, delay_ms / 1000.0
        self.late = collections.deque()
        self.timer = None
        watch = GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR
        GLib.io_add_watch(host.fileno(), GLib.PRIORITY_DEFAULT, watch, self._from_host)
        GLib.io_add_watch(printer.fileno(), GLib.PRIORITY_DEFAULT, watch, self._from_printer)

    @staticmethod
    def _receive(sock):
        try:
            return sock.recv(65536)
        except OSError:
            return b''

    @staticmethod
    def _hang_up(sock):
        try:
            sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def _from_host(self, _fd, _condition):
        data = self._receive(self.host)
        if data:
            try:
                self.printer.sendall(data)
                return True
            except OSError:
                pass
        self._hang_up(self.printer)
        _set_connected(self.device, False)
        return False

    def _from_printer(self, _fd, _condition):
        data = self._receive(self.printer)
        self.late.append((time.monotonic() + self.delay, data))  # b'' is the hang-up
        self._schedule()
        return bool(data)

    def _schedule(self):
        if self.timer is None and self.late:
            wait = max(0.0, self.late[0][0] - time.monotonic())
            self.timer = GLib.timeout_add(int(wait * 1000) + 1, self._deliver)

    def _deliver(self):
        self.timer = None
        while self.late and self.late[0][0] <= time.monotonic():
            _due, data = self.late.popleft()
            if not data:
                self._hang_up(self.host)
                self.late.clear()
                break
            try:
                self.host.sendall(data)
            except OSError:
                self.late.clear()
        self._schedule()
        return False


@dbus.service.method(DEVICE_IFACE, in_signature='s', out_signature='', async_callbacks=('ok', 'err'))
def _connect_profile(device, uuid, ok, err):
    manager = mockobject.objects['/org/bluez']
    uuid = str(uuid).lower()
    if device.services_lost:
        if device.link_up:
            err(_error('NotAvailable', 'br-connection-profile-unavailable'))
            return
        device.services_lost = False
        _offer_serial_port(device)
    offered = [str(u).lower() for u in device.props[DEVICE_IFACE]['UUIDs']]
    if uuid not in manager.profiles or uuid not in offered:
        err(dbus.exceptions.DBusException('Profile unavailable', name='org.bluez.Error.NotAvailable'))
        return
    sender, profile_path = manager.profiles[uuid]
    device.link_up = True
    host_side, client_end = socket.socketpair()
    printer_side, printer_end = socket.socketpair()
    client_end.setblocking(False)
    profile = device.connection.get_object(sender, profile_path, introspect=False)

    def accepted():
        client_end.close()
        device.printer_end = printer_end
        device.radio = _Radio(device, host_side, printer_side, _root().reply_delay_ms)
        _set_connected(device, True)
        ok()

    def refused(error):
        for end in (client_end, host_side, printer_side, printer_end):
            end.close()
        err(dbus.exceptions.DBusException(str(error), name='org.bluez.Error.Failed'))

    profile.NewConnection(dbus.ObjectPath(device.path), dbus.types.UnixFd(client_end.fileno()),
                          dbus.Dictionary({}, signature='sv'), dbus_interface='org.bluez.Profile1',
                          reply_handler=accepted, error_handler=refused, timeout=30)


@dbus.service.method(ADAPTER_IFACE, in_signature='', out_signature='', sender_keyword='sender')
def _start_discovery(adapter, sender=None):
    if sender in adapter.discoverers:
        raise _error('InProgress', 'Operation already in progress')
    adapter.discoverers.add(sender)
    if len(adapter.discoverers) > 1:
        return
    bluez5.StartDiscovery(adapter)
    for entry in adapter.air:
        _search_for(adapter, entry)


@dbus.service.method(ADAPTER_IFACE, in_signature='', out_signature='', sender_keyword='sender')
def _stop_discovery(adapter, sender=None):
    if sender not in adapter.discoverers:
        raise _error('Failed', 'No discovery started')
    adapter.discoverers.discard(sender)
    if adapter.discoverers:
        return
    bluez5.StopDiscovery(adapter)
    # A device not heard yet is looked for afresh by the next search.
    for timer in adapter.searches.values():
        GLib.source_remove(timer)
    adapter.searches.clear()


def _search_for(adapter, entry):
    path, address, name, found_after_ms, name_after_ms = entry
    if path in mockobject.objects or path in adapter.searches:
        return

    def heard():
        del adapter.searches[path]
        _found(adapter, address, name, name_after_ms)
        return False

    adapter.searches[path] = GLib.timeout_add(found_after_ms, heard)


def _found(adapter, address, name, name_after_ms):
    '''Adds what BlueZ adds for a device an inquiry heard: no Name yet, the address as alias.'''
    path = adapter.path + '/dev_' + address.replace(':', '_').upper()
    properties = {
        'Address': dbus.String(address, variant_level=1),
        'AddressType': dbus.String('public', variant_level=1),
        'Alias': dbus.String(address.replace(':', '-'), variant_level=1),
        'UUIDs': dbus.Array([], signature='s', variant_level=1),
        'Paired': dbus.Boolean(False, variant_level=1),
        'Bonded': dbus.Boolean(False, variant_level=1),
        'Connected': dbus.Boolean(False, variant_level=1),
        'Trusted': dbus.Boolean(False, variant_level=1),
        'Blocked': dbus.Boolean(False, variant_level=1),
        'LegacyPairing': dbus.Boolean(False, variant_level=1),
        'RSSI': dbus.Int16(-62, variant_level=1),
        'Adapter': dbus.ObjectPath(adapter.path, variant_level=1),
        'ServicesResolved': dbus.Boolean(False, variant_level=1),
    }
    _root().AddObject(path, DEVICE_IFACE, properties, [
        ('CancelPairing', '', '', ''),
        ('Connect', '', '', bluez5.Connect),
        ('Disconnect', '', '', bluez5.Disconnect),
        ('DisconnectProfile', 's', '', ''),
    ])
    device = mockobject.objects[path]
    device.paired = False
    device.connected = False
    _as_printer(path)
    _root().EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                       [dbus.ObjectPath(path), {DEVICE_IFACE: properties}])

    def named():
        if path not in mockobject.objects:
            return False
        changed = {'Name': dbus.String(name, variant_level=1), 'Alias': dbus.String(name, variant_level=1)}
        device.props[DEVICE_IFACE].update(changed)
        device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [DEVICE_IFACE, changed, []])
        return False

    GLib.timeout_add(name_after_ms, named)


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='s')
def AddAdapter(self, device_name, system_name):
    path = bluez5.AddAdapter(self, device_name, system_name)
    adapter = mockobject.objects[path]
    adapter.air = []
    adapter.searches = {}
    adapter.discoverers = set()
    _install(adapter, ADAPTER_IFACE, 'StartDiscovery', '', '', _start_discovery)
    _install(adapter, ADAPTER_IFACE, 'StopDiscovery', '', '', _stop_discovery)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sssuu', out_signature='s')
def InRange(_self, adapter_device_name, device_address, name, found_after_ms, name_after_ms):
    '''Puts a device in range of the adapter: a search finds it found_after_ms after it
    started, and learns its name name_after_ms later. Its object path, to be.'''
    adapter = mockobject.objects['/org/bluez/' + adapter_device_name]
    path = adapter.path + '/dev_' + device_address.replace(':', '_').upper()
    entry = (path, str(device_address), str(name), int(found_after_ms), int(name_after_ms))
    adapter.air.append(entry)
    if adapter.props[ADAPTER_IFACE]['Discovering']:
        _search_for(adapter, entry)
    return path


@dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='')
def _disconnect(device):
    device.link_up = False


def _as_printer(path):
    device = mockobject.objects[path]
    device.printer_end = None
    device.services_lost = False
    device.link_up = False
    _install(device, DEVICE_IFACE, 'Pair', '', '', _pair)
    _install(device, DEVICE_IFACE, 'ConnectProfile', 's', '', _connect_profile)
    _install(device, DEVICE_IFACE, 'Disconnect', '', '', _disconnect)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sss', out_signature='s')
def AddDevice(self, adapter_device_name, device_address, alias):
    return _as_printer(bluez5.AddDevice(self, adapter_device_name, device_address, alias))


@dbus.service.method(MOCK_IFACE, in_signature='ssi', out_signature='')
def PairDevice(self, adapter_device_name, device_address, class_):
    bluez5.PairDevice(self, adapter_device_name, device_address, class_)
    path = '/org/bluez/' + adapter_device_name + '/dev_' + device_address.replace(':', '_').upper()
    _offer_serial_port(mockobject.objects[path])
    _set_connected(mockobject.objects[path], False)


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='')
def FailServiceDiscovery(_self, device_path):
    '''The device's service discovery was cut short, its link still up: it lists no services.'''
    device = mockobject.objects[str(device_path)]
    device.services_lost = True
    device.link_up = True
    uuids = dbus.Array([], signature='s', variant_level=1)
    device.props[DEVICE_IFACE]['UUIDs'] = uuids
    device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [DEVICE_IFACE, {'UUIDs': uuids}, []])


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='h')
def PrinterSocket(_self, device_path):
    '''The printer's end of the device's newest connection.'''
    end = mockobject.objects[str(device_path)].printer_end
    if end is None:
        raise dbus.exceptions.DBusException('Not connected', name=MOCK_IFACE + '.NotConnected')
    return dbus.types.UnixFd(end.fileno())


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='i')
def PinRequests(_self):
    '''How often a pairing asked the agent for the PIN.'''
    return _root().pin_requests


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetPin(_self, device_address, pin):
    '''The printer at the address pairs with this PIN only.'''
    _root().device_pins[str(device_address).upper()] = str(pin)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def PinsGiven(_self):
    '''"<address> <pin>" for each PIN an agent answered, in order.'''
    return _root().pins_given


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='s')
def DefaultAgent(_self):
    '''The default agent's path, or "".'''
    default = mockobject.objects['/org/bluez'].default_agent
    return default[1] if default else ''


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Agents(_self):
    '''The paths of the registered agents.'''
    return sorted(mockobject.objects['/org/bluez'].agents.values())


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Profiles(_self):
    '''"<service class> <object path>" for each registered profile.'''
    return sorted(uuid + ' ' + path for uuid, (_sender, path) in mockobject.objects['/org/bluez'].profiles.items())


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='i')
def ProfileRegistrations(_self):
    '''How often a profile was registered.'''
    return mockobject.objects['/org/bluez'].profile_registrations


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='')
def AskAboutStranger(_self, device_path):
    '''Every later pairing first asks the agent about this other device too.'''
    _root().stranger = str(device_path)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def StrangerAnswers(_self):
    '''"<method> answered" or "<method> <error name>" for each request about the stranger.'''
    return _root().stranger_answers


def _owner_changed(manager, name, _old_owner, new_owner):
    if new_owner:
        return
    _drop_agent(manager, name)
    for uuid, (sender, _path) in list(manager.profiles.items()):
        if sender == name:
            del manager.profiles[uuid]


def load(mock, parameters):
    bluez5.load(mock, parameters)
    mock.expected_pin = str(parameters.get('pin', '0000'))
    mock.reply_delay_ms = int(parameters.get('reply_delay_ms', 0))
    mock.pin_requests = 0
    mock.device_pins = {}
    mock.pins_given = []
    mock.stranger = None
    mock.stranger_answers = []
    manager = mockobject.objects['/org/bluez']
    manager.agents = {}
    manager.default_agent = None
    manager.profiles = {}
    manager.profile_registrations = 0
    _install(manager, AGENT_MANAGER_IFACE, 'RegisterAgent', 'os', '', _register_agent)
    _install(manager, AGENT_MANAGER_IFACE, 'UnregisterAgent', 'o', '', _unregister_agent)
    _install(manager, AGENT_MANAGER_IFACE, 'RequestDefaultAgent', 'o', '', _request_default_agent)
    _install(manager, PROFILE_MANAGER_IFACE, 'RegisterProfile', 'osa{sv}', '', _register_profile)
    _install(manager, PROFILE_MANAGER_IFACE, 'UnregisterProfile', 'o', '', _unregister_profile)
    mock.connection.add_signal_receiver(
        lambda name, old, new: _owner_changed(manager, name, old, new), signal_name='NameOwnerChanged',
        dbus_interface='org.freedesktop.DBus', bus_name='org.freedesktop.DBus')
