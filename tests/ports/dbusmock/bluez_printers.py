'''BlueZ with printers, for the Bluetooth link's tests.

The stock bluez5 mock, plus what a printer needs: pairing asks the client's agent for the
PIN and checks it against the "pin" parameter, paired printers offer the serial port
service, and ConnectProfile hands the client's registered profile one end of a socketpair
(NewConnection), keeping the other end as the printer's, which PrinterSocket returns.
'''

import socket

import dbus

from dbusmock import mockobject
from dbusmock.templates import bluez5

BUS_NAME = bluez5.BUS_NAME
MAIN_OBJ = bluez5.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MOCK_IFACE = bluez5.BLUEZ_MOCK_IFACE
DEVICE_IFACE = bluez5.DEVICE_IFACE
AGENT_MANAGER_IFACE = bluez5.AGENT_MANAGER_IFACE
PROFILE_MANAGER_IFACE = bluez5.PROFILE_MANAGER_IFACE
SPP = '00001101-0000-1000-8000-00805f9b34fb'

# The stock helpers stay on the mock interface.
AddAdapter = bluez5.AddAdapter
RemoveAdapter = bluez5.RemoveAdapter
RemoveAdapterWithDevices = bluez5.RemoveAdapterWithDevices


def _root():
    return mockobject.objects['/']


def _install(obj, iface, name, in_sig, out_sig, fn):
    # dbusmock looks methods up per object and interface, so this replaces the stub.
    obj.methods.setdefault(iface, {})[name] = (in_sig, out_sig, '', fn)


def _offer_serial_port(device):
    uuids = dbus.Array([SPP], signature='s', variant_level=1)
    device.props[DEVICE_IFACE]['UUIDs'] = uuids
    device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                      [DEVICE_IFACE, {'UUIDs': uuids}, []])


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='os', out_signature='', sender_keyword='sender')
def _register_agent(manager, agent_path, capability, sender=None):
    bluez5.RegisterAgent(manager, agent_path, capability)
    manager.agent_senders[str(agent_path)] = sender


@dbus.service.method(PROFILE_MANAGER_IFACE, in_signature='osa{sv}', out_signature='', sender_keyword='sender')
def _register_profile(manager, profile_path, uuid, _options, sender=None):
    if str(uuid).lower() in manager.profiles:
        raise dbus.exceptions.DBusException('Already registered', name='org.bluez.Error.AlreadyExists')
    manager.profiles[str(uuid).lower()] = (sender, str(profile_path))


@dbus.service.method(PROFILE_MANAGER_IFACE, in_signature='o', out_signature='')
def _unregister_profile(manager, profile_path):
    for uuid, (_sender, path) in list(manager.profiles.items()):
        if path == str(profile_path):
            del manager.profiles[uuid]
            return
    raise dbus.exceptions.DBusException('Not registered', name='org.bluez.Error.DoesNotExist')


@dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='', async_callbacks=('ok', 'err'))
def _pair(device, ok, err):
    if device.paired:
        err(dbus.exceptions.DBusException('Already paired', name='org.bluez.Error.AlreadyExists'))
        return
    manager = mockobject.objects['/org/bluez']
    agent_path = manager.default_agent
    if not agent_path:
        err(dbus.exceptions.DBusException('No agent', name='org.bluez.Error.AuthenticationFailed'))
        return
    root = _root()
    root.pin_requests += 1
    agent = device.connection.get_object(manager.agent_senders[str(agent_path)], agent_path, introspect=False)

    def answered(pin):
        if str(pin) != root.expected_pin:
            err(dbus.exceptions.DBusException('Wrong PIN', name='org.bluez.Error.AuthenticationFailed'))
            return
        props = device.props[DEVICE_IFACE]
        bluez5.PairDevice(root, props['Adapter'].split('/')[-1], props['Address'], bluez5.MOCK_PHONE_CLASS)
        _offer_serial_port(device)
        ok()

    def refused(error):
        err(dbus.exceptions.DBusException(str(error), name='org.bluez.Error.AuthenticationFailed'))

    agent.RequestPinCode(dbus.ObjectPath(device.path), dbus_interface='org.bluez.Agent1',
                         reply_handler=answered, error_handler=refused, timeout=30)


@dbus.service.method(DEVICE_IFACE, in_signature='s', out_signature='', async_callbacks=('ok', 'err'))
def _connect_profile(device, uuid, ok, err):
    manager = mockobject.objects['/org/bluez']
    uuid = str(uuid).lower()
    offered = [str(u).lower() for u in device.props[DEVICE_IFACE]['UUIDs']]
    if uuid not in manager.profiles or uuid not in offered:
        err(dbus.exceptions.DBusException('Profile unavailable', name='org.bluez.Error.NotAvailable'))
        return
    sender, profile_path = manager.profiles[uuid]
    printer_end, client_end = socket.socketpair()
    profile = device.connection.get_object(sender, profile_path, introspect=False)

    def accepted():
        client_end.close()
        device.printer_end = printer_end
        ok()

    def refused(error):
        client_end.close()
        printer_end.close()
        err(dbus.exceptions.DBusException(str(error), name='org.bluez.Error.Failed'))

    profile.NewConnection(dbus.ObjectPath(device.path), dbus.types.UnixFd(client_end.fileno()),
                          dbus.Dictionary({}, signature='sv'), dbus_interface='org.bluez.Profile1',
                          reply_handler=accepted, error_handler=refused, timeout=30)


@dbus.service.method(MOCK_IFACE, in_signature='sss', out_signature='s')
def AddDevice(self, adapter_device_name, device_address, alias):
    path = bluez5.AddDevice(self, adapter_device_name, device_address, alias)
    device = mockobject.objects[path]
    device.printer_end = None
    _install(device, DEVICE_IFACE, 'Pair', '', '', _pair)
    _install(device, DEVICE_IFACE, 'ConnectProfile', 's', '', _connect_profile)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ssi', out_signature='')
def PairDevice(self, adapter_device_name, device_address, class_):
    bluez5.PairDevice(self, adapter_device_name, device_address, class_)
    path = '/org/bluez/' + adapter_device_name + '/dev_' + device_address.replace(':', '_').upper()
    _offer_serial_port(mockobject.objects[path])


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


def load(mock, parameters):
    bluez5.load(mock, parameters)
    mock.expected_pin = str(parameters.get('pin', '0000'))
    mock.pin_requests = 0
    manager = mockobject.objects['/org/bluez']
    manager.agent_senders = {}
    manager.profiles = {}
    _install(manager, AGENT_MANAGER_IFACE, 'RegisterAgent', 'os', '', _register_agent)
    _install(manager, PROFILE_MANAGER_IFACE, 'RegisterProfile', 'osa{sv}', '', _register_profile)
    _install(manager, PROFILE_MANAGER_IFACE, 'UnregisterProfile', 'o', '', _unregister_profile)
