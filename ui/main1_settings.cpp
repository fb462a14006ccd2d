// The settings: read at start-up, written by File > Save Settings and at exit, and
// changed in the properties dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>

#include "code_page_setting.h"
#include "ini_file.h"
#include "main1.h"
#include "port_table.h"
#include "prop1.h"
#include "serial_devices.h"

namespace {

// A stored index outside its list would leave the dialog without a selection; it is
// replaced by the default.
int32_t InRange(int value, int last, int def) { return value >= 0 && value <= last ? value : def; }

}  // namespace

void TParlane::ReadSettings() {
  // One read of the file serves every value.
  const TIniText ini = Ini->Load();
  // A settings file that is there but not read (a directory, a FIFO, too large) is named
  // on the message line rather than leaving every default unexplained.
  if (!ini.Warning().empty()) SetMessage(QString::fromStdString(ini.Warning()));
  settings_.SaveOnExit = ini.ReadBool("Settings", "SaveOnExit", true);
  settings_.AutoConnect = ini.ReadBool("Settings", "AutoConnect", false);
  local_->SetDeleteForGood(ini.ReadBool("Settings", "DeleteForGood", false));
  settings_.PortIndex = InRange(ini.ReadInteger("Settings", "Port", 0), 3, 0);
  settings_.BaudIndex =
      InRange(ini.ReadInteger("Settings", "BaudRate", kDefaultBaudIndex), 7, kDefaultBaudIndex);
  settings_.StoredDrive = ini.ReadString("Settings", "Drive", "C");
  copy_->SetRetries(InRange(ini.ReadInteger("Settings", "Retries", 2), 9, 2));
  local_->SetLocalDirectory(ini.ReadString("Settings", "Directory", "\\"));
  settings_.DebugFileName =
      ini.ReadString("DebugSettings", "DebugFileName", filer::DefaultDebugFileName());
  settings_.TraceAtStart = ini.ReadBool("DebugSettings", "DebugMode", false);
  ReadWindowSettings(ini);
  // The device behind each port number; the defaults stand where the section is silent.
  Link->Filer().PortDevices = settings::ReadPortDevices(ini, Link->Filer().PortDevices);
  Link->Filer().CodePage = *filer::TCodePage::Find(settings::ReadCodePageSetting(ini));
}

void TParlane::SaveSettings1Click() {
  // Every value changed in one copy of the file, written once: all or nothing.
  TIniText ini = Ini->Load();
  ini.WriteBool("Settings", "SaveOnExit", settings_.SaveOnExit);
  ini.WriteBool("Settings", "AutoConnect", settings_.AutoConnect);
  ini.WriteBool("Settings", "DeleteForGood", local_->DeleteForGood());
  ini.WriteInteger("Settings", "Port", settings_.PortIndex);
  ini.WriteInteger("Settings", "BaudRate", settings_.BaudIndex);
  ini.WriteString("Settings", "Drive", settings_.StoredDrive);
  ini.WriteInteger("Settings", "Retries", copy_->Retries());
  ini.WriteString("Settings", "Directory", TLocalPane::LocalBytes(local_->Directory()));
  ini.WriteString("DebugSettings", "DebugFileName", settings_.DebugFileName);
  ini.WriteBool("DebugSettings", "DebugMode", Link->Filer().Tracing());
  settings::WritePortDevices(ini, Link->Filer().PortDevices, PortDeviceDefaults);
  settings::WriteCodePageSetting(ini, Link->Filer().CodePage.Number());
  SaveWindowSettings(ini);
  Ini->Store(ini);
}

void TParlane::btnPropertiesClick() {
  if (transfer_running_ || !PropertiesDlg) return;
  TPropertiesDlg& dlg = *PropertiesDlg;
  dlg.PortCombo->setCurrentIndex(settings_.PortIndex);
  dlg.ShowDevices(Link->Filer().PortDevices, filer::FindSerialDevices(DeviceRoot));
  dlg.baudCombo->setCurrentIndex(settings_.BaudIndex);
  dlg.SaveSettings->setChecked(settings_.SaveOnExit);
  dlg.AutoConnect->setChecked(settings_.AutoConnect);
  dlg.RetriesBox->setValue(copy_->Retries());
  dlg.DeleteForGood->setChecked(local_->DeleteForGood());
  dlg.DebugMode->setChecked(Link->Filer().Tracing());
  dlg.SelectCodePage(Link->Filer().CodePage.Number());
  if (dlg.ShowModal() != QDialog::Accepted) return;

  const int32_t port = dlg.PortCombo->currentIndex();
  const int32_t baud = dlg.baudCombo->currentIndex();
  settings_.SaveOnExit = dlg.SaveSettings->isChecked();
  settings_.AutoConnect = dlg.AutoConnect->isChecked();
  copy_->SetRetries(dlg.RetriesBox->value());
  local_->SetDeleteForGood(dlg.DeleteForGood->isChecked());
  // A new device for the chosen port opens it, as a new port does.
  const bool device_changed = dlg.Devices[port] != Link->Filer().PortDevices[port];
  Link->Filer().PortDevices = dlg.Devices;
  if (port != settings_.PortIndex || baud != settings_.BaudIndex || device_changed) {
    settings_.PortIndex = port;
    settings_.BaudIndex = baud;
    const bool was_connected = Link->Filer().IsConnected();
    ApplyPortSettings();
    // The change ended the link: the window shows it as the hangup command does.
    if (was_connected) {
      SetStatus("Disconnected");
      remote_->UpdateCaption("");
    }
  }
  const int page = dlg.ChosenCodePage();
  if (page != Link->Filer().CodePage.Number()) {
    Link->Filer().CodePage = *filer::TCodePage::Find(page);
    // The names shown were read in the old page: the palmtop's view starts again at its
    // drives, read afresh in the new one.
    if (!remote_->Path().empty()) remote_->ShowDriveList();
  }
  const bool debug = dlg.DebugMode->isChecked();
  if (debug != Link->Filer().Tracing()) {
    if (debug) {
      OpenTraceFile();
    } else {
      Link->Filer().StopTrace();
    }
  }
}
