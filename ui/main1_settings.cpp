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
  SaveOnExit = ini.ReadBool("Settings", "SaveOnExit", true);
  AutoConnect = ini.ReadBool("Settings", "AutoConnect", false);
  local_->SetDeleteForGood(ini.ReadBool("Settings", "DeleteForGood", false));
  PortIndex = InRange(ini.ReadInteger("Settings", "Port", 0), 3, 0);
  BaudIndex =
      InRange(ini.ReadInteger("Settings", "BaudRate", kDefaultBaudIndex), 7, kDefaultBaudIndex);
  StoredDrive = ini.ReadString("Settings", "Drive", "C");
  copy_->SetRetries(InRange(ini.ReadInteger("Settings", "Retries", 2), 9, 2));
  local_->SetLocalDirectory(ini.ReadString("Settings", "Directory", "\\"));
  DebugFileName = ini.ReadString("DebugSettings", "DebugFileName", filer::DefaultDebugFileName());
  TraceAtStart = ini.ReadBool("DebugSettings", "DebugMode", false);
  ReadWindowSettings(ini);
  // The device behind each port number; the defaults stand where the section is silent.
  Link->Filer().PortDevices = settings::ReadPortDevices(ini, Link->Filer().PortDevices);
  Link->Filer().CodePage = *filer::TCodePage::Find(settings::ReadCodePageSetting(ini));
}

void TParlane::SaveSettings1Click() {
  // Every value changed in one copy of the file, written once: all or nothing.
  TIniText ini = Ini->Load();
  ini.WriteBool("Settings", "SaveOnExit", SaveOnExit);
  ini.WriteBool("Settings", "AutoConnect", AutoConnect);
  ini.WriteBool("Settings", "DeleteForGood", local_->DeleteForGood());
  ini.WriteInteger("Settings", "Port", PortIndex);
  ini.WriteInteger("Settings", "BaudRate", BaudIndex);
  ini.WriteString("Settings", "Drive", StoredDrive);
  ini.WriteInteger("Settings", "Retries", copy_->Retries());
  ini.WriteString("Settings", "Directory", TLocalPane::LocalBytes(local_->Directory()));
  ini.WriteString("DebugSettings", "DebugFileName", DebugFileName);
  ini.WriteBool("DebugSettings", "DebugMode", Link->Filer().Tracing());
  settings::WritePortDevices(ini, Link->Filer().PortDevices, PortDeviceDefaults);
  settings::WriteCodePageSetting(ini, Link->Filer().CodePage.Number());
  SaveWindowSettings(ini);
  Ini->Store(ini);
}

void TParlane::btnPropertiesClick() {
  if (TransferRunning || !PropertiesDlg) return;
  TPropertiesDlg& dlg = *PropertiesDlg;
  dlg.PortCombo->setCurrentIndex(PortIndex);
  dlg.ShowDevices(Link->Filer().PortDevices, filer::FindSerialDevices(DeviceRoot));
  dlg.baudCombo->setCurrentIndex(BaudIndex);
  dlg.SaveSettings->setChecked(SaveOnExit);
  dlg.AutoConnect->setChecked(AutoConnect);
  dlg.RetriesBox->setValue(copy_->Retries());
  dlg.DeleteForGood->setChecked(local_->DeleteForGood());
  dlg.DebugMode->setChecked(Link->Filer().Tracing());
  dlg.SelectCodePage(Link->Filer().CodePage.Number());
  if (dlg.ShowModal() != QDialog::Accepted) return;

  const int32_t port = dlg.PortCombo->currentIndex();
  const int32_t baud = dlg.baudCombo->currentIndex();
  SaveOnExit = dlg.SaveSettings->isChecked();
  AutoConnect = dlg.AutoConnect->isChecked();
  copy_->SetRetries(dlg.RetriesBox->value());
  local_->SetDeleteForGood(dlg.DeleteForGood->isChecked());
  // A new device for the chosen port opens it, as a new port does.
  const bool device_changed = dlg.Devices[port] != Link->Filer().PortDevices[port];
  Link->Filer().PortDevices = dlg.Devices;
  if (port != PortIndex || baud != BaudIndex || device_changed) {
    PortIndex = port;
    BaudIndex = baud;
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
