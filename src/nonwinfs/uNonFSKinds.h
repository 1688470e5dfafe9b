#pragma once
// The kinds of location this module gives every pane: archive files shown as
// folders (one archive model per pane, which picks the handler of each file),
// FTP and FTPS servers (a model per connection, kept while it is connected)
// and sftp:// addresses, refused with a reason. They are installed once at
// start-up; a pane whose makers give no archive model or no server location
// (TFrmLVModelMakers) offers no archives or no servers.
void InstallNonFSKinds();
