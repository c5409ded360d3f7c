// The personas, signatures and mail servers as the folder and message properties ask
// for them (PersonaServices), the signature paths that follow a move of the data
// directory, and the personas the address book's editors store (each new address a
// persona for e-mail). A static object installs them when the program starts.
#pragma once

class PersonaServices;

PersonaServices* GetIdentityServices();
// Registers the services and the data-move rebaser (again, after a test replaced them).
void InstallIdentityServices();
