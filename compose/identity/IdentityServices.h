// The personas, signatures and mail servers as the folder and message properties ask
// for them (PersonaServices), and the signature paths that follow a move of the data
// directory. A static object installs both when the program starts.
#pragma once

class PersonaServices;

PersonaServices* GetIdentityServices();
// Registers the services and the data-move rebaser (again, after a test replaced them).
void InstallIdentityServices();
