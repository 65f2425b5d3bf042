// Makes the host's component classes known to form descriptions.
#pragma once

// TkqDateEdit, TkqCheckBox, TkqInterpreter, TkqClientDataSet; does its work once per process.
void RegisterHostComponentClasses();
